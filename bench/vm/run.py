"""The same algorithms in the 4GL, Lua 5.4, LuaJIT's interpreter and CPython, which must print the same result. Each
is the median of five runs, the runs of the four taken in turns."""
import statistics
import subprocess
import sys
from pathlib import Path

from measuring import environment, timed

PROGRAMS = Path(__file__).resolve().parent / "programs"


def luajit_twin(source):
    """LuaJIT speaks Lua 5.1: a program that needs 5.4's integer division or constants has a twin of its own."""
    own = source.with_suffix(".jit.lua")
    return own if own.exists() else source.with_suffix(".lua")


def measure(build):
    with environment(build) as (root, inside):
        for source in sorted(PROGRAMS.glob("*.src")):
            subprocess.run([root / "bin/zuv", "-7", "-m", source, "-o", "./program"], check=True,
                           stderr=subprocess.DEVNULL, **inside)
            subprocess.run([root / "bin/zuv", "-7", "-m", "-l", source, "-o", "./lines"], check=True,
                           stderr=subprocess.DEVNULL, **inside)
            runtime = [root / "bin/ntvekta", "-server", "-install", "-logfile", "/dev/stdout"]
            profiled = {**inside, "env": {**inside["env"], "PROFILE_ALL": "1", "PROF_DIR": str(root / "tmp")}}
            commands = {"tarv": (runtime + ["./program"], inside),
                        "lua": (["lua5.4", source.with_suffix(".lua")], {}),
                        "luajit -joff": (["luajit", "-joff", luajit_twin(source)], {}),
                        "python": ([sys.executable, "-S", source.with_suffix(".py")], {})}
            runs = {who: [] for who in commands}
            for _ in range(5):
                for who, (command, options) in commands.items():
                    runs[who].append(timed(command, **options))
            lines = [timed(runtime + ["./lines"], **inside) for _ in range(3)]
            profile = [timed(runtime + ["./program"], **profiled) for _ in range(3)]
            cprofile = timed([sys.executable, "-S", "-m", "cProfile", "-o", "/dev/null", source.with_suffix(".py")])
            # The runtime puts its own words before a message.
            results = {who: output.split(":")[-1].strip() for who, [(_, output), *_] in runs.items()}
            if len(set(results.values())) > 1:
                sys.exit(f"{source.stem}: the results differ: {results}")
            for who, times in runs.items():
                yield f"{source.stem}/{who}", statistics.median(seconds for seconds, _ in times), ""
            # Each beside the plain run of the same program: what lines cost, and what a profile costs beside
            # cProfile's cost for the Python twin.
            plain = min(runs["tarv"])[0]
            yield f"{source.stem} -l/tarv", min(lines)[0], ""
            yield f"{source.stem} -l/compiled without", plain, ""
            yield f"{source.stem} profiled/tarv", min(profile)[0], f"cProfile {cprofile[0] / min(runs['python'])[0]:.2f}x"
            yield f"{source.stem} profiled/unprofiled", plain, ""
