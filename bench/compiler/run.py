"""The time of one run of zuv: beside the start of Python for a small program, and for programs that double in size."""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[2]
RUNS = 20

FUNCTION = """function long step{n}(long seed, ref string text())
{{
    long i, total
    total = seed
    for i = 1 to {n} + 10
        if i \\ 3 = 0 and total < 1000 then
            total = total + i * 2
        else
            text = "round {n}: " & str$(i)
        endif
    endfor
    on case total
    case 1: case 2: return(len(text))
    endcase
    return({previous})
}}
"""
MAIN = """function main()
{{
    string text(40)
    message(str$(step{n}(1, text))) }}
"""


def program(lines):
    count = lines // FUNCTION.count("\n")
    functions = (FUNCTION.format(n=n, previous=f"step{n - 1}(total, text)" if n else "total") for n in range(count))
    return "".join(functions) + MAIN.format(n=count - 1)


def best_time(command, **options):
    def once():
        start = time.perf_counter()
        subprocess.run(command, check=True, **options)
        return time.perf_counter() - start

    return min(once() for _ in range(RUNS))


def measure(build):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder) / "environment"
        subprocess.run([PROJECT / "scripts/env", "create", root], env={**os.environ, "TARV_BUILD": str(build)},
                       stdout=subprocess.DEVNULL, check=True)
        variables = {"QRV": str(root), "QRV_USER": "tarv", "USE_LOGFILE": "1", "TARV_REGISTRY": str(root / "registry")}
        for lines in (20, 2500, 5000, 10000, 20000):
            (root / "x.src").write_text(program(lines))
            seconds = best_time([root / "bin/zuv", "-7", "-m", "./x.src", "-o", "./x.o"], cwd=root, env=variables)
            yield f"{lines}_lines/tarv", seconds, f"{seconds / lines * 1e6:.1f} us a line"
    yield "20_lines/python_start", best_time([sys.executable, "-S", "-c", "pass"]), ""
