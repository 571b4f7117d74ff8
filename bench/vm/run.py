"""The same algorithms in the 4GL, Lua 5.4 and CPython, which must print the same result."""
import subprocess
import sys
from pathlib import Path

from measuring import environment, timed

PROGRAMS = Path(__file__).resolve().parent / "programs"


def measure(build):
    with environment(build) as (root, inside):
        for source in sorted(PROGRAMS.glob("*.src")):
            subprocess.run([root / "bin/zuv", "-7", "-m", source, "-o", "./program"], check=True,
                           stderr=subprocess.DEVNULL, **inside)
            runtime = [root / "bin/ntvekta", "-server", "-install", "-logfile", "/dev/stdout", "./program"]
            runs = {"tarv": [timed(runtime, **inside) for _ in range(3)],
                    "lua": [timed(["lua5.4", source.with_suffix(".lua")]) for _ in range(3)],
                    "python": [timed([sys.executable, "-S", source.with_suffix(".py")])]}
            # The runtime puts its own words before a message.
            results = {who: output.split(":")[-1].strip() for who, [(_, output), *_] in runs.items()}
            if len(set(results.values())) > 1:
                sys.exit(f"{source.stem}: the results differ: {results}")
            for who, times in runs.items():
                yield f"{source.stem}/{who}", min(times)[0], ""
