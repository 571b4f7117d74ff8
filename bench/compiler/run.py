"""The time of one run of zuv: beside the start of Python for a small program, and for programs that double in size."""
import sys

from measuring import best_time, environment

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


def measure(build):
    with environment(build) as (root, inside):
        for lines in (20, 2500, 5000, 10000, 20000):
            (root / "x.src").write_text(program(lines))
            seconds = best_time([root / "bin/zuv", "-7", "-m", "./x.src", "-o", "./x.o"], **inside)
            yield f"{lines}_lines/tarv", seconds, f"{seconds / lines * 1e6:.1f} us a line"
    yield "20_lines/python_start", best_time([sys.executable, "-S", "-c", "pass"]), ""
