"""A program's start: an empty one beside `lua5.4 -e ''`, and one that reads a row by its key, in the process's own
driver, beside the `psql` binary's `select 1` on the same server. Each is the median of 20 runs, taken in turns with
its yardstick."""
import shutil
import statistics
import subprocess
from pathlib import Path

from measuring import environment, timed

HERE = Path(__file__).resolve().parent
RUNS = 20


def measure(build):
    with environment(build) as (root, inside):
        shutil.copytree(HERE.parent / "db/dictionary", root / "application", dirs_exist_ok=True)
        (root / "lib/tabledef6.2").write_text("*:*:db2lib\n")
        for name in ("empty", "keyed"):
            subprocess.run([root / "bin/zuv", "-7", "-m", HERE / f"{name}.src", "-o", f"./{name}"], check=True,
                           stderr=subprocess.DEVNULL, **inside)
        runtime = [root / "bin/ntvekta", "-server", "-install", "-logfile", "/dev/stdout"]
        try:
            # Makes the table and starts the database server, which the runs then find running.
            subprocess.run(runtime + ["./keyed", "fill"], check=True, stdout=subprocess.DEVNULL, **inside)
            yield from measured(root, inside, runtime)
        finally:
            subprocess.run([root / "bin/dbcluster", "stop"], check=False, stdout=subprocess.DEVNULL, **inside)


def measured(root, inside, runtime):
    server = f"host={root / 'db/socket'} port=5432 dbname=postgres user=tarv"
    commands = {"empty": {"tarv": (runtime + ["./empty"], inside), "lua": (["lua5.4", "-e", ""], {})},
                "keyed read": {"tarv": (runtime + ["./keyed"], inside),
                               "psql select 1": (["psql", "-X", "-q", "-A", "-t", server, "-c", "select 1"], {})}}
    # Each case's programs take their turns among themselves: a program that waits on the server leaves the processors
    # idle, and one started after that runs slower for it, which would weigh on whichever program came next.
    runs = {(case, who): [] for case, whos in commands.items() for who in whos}
    for case, whos in commands.items():
        for _ in range(RUNS):
            for who, (command, options) in whos.items():
                runs[case, who].append(timed(command, **options))
    found = runs["keyed read", "tarv"][0][1].split(":")[-1].strip()
    if found != "42":
        raise SystemExit(f"the keyed read found {found!r}, not 42")
    for (case, who), times in runs.items():
        yield f"{case}/{who}", statistics.median(seconds for seconds, _ in times), ""
