"""Runs benchmarks and sets our time beside each yardstick's.

A folder here is a Google Benchmark program, or has a run.py whose measure(build) yields (name, seconds, note).
Either way a measurement is named CASE/WHO, where WHO is 'tarv' for ours and anything else for a yardstick.
"""
import json
import runpy
import statistics
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

HERE = Path(__file__).resolve().parent
SECONDS = {"s": 1, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}


def measurements(build, name):
    if (HERE / name / "run.py").exists():
        yield from runpy.run_path(str(HERE / name / "run.py"))["measure"](build)
        return
    output = subprocess.check_output([build / "benchmark" / f"{name}_bench", "--benchmark_format=json"])
    for row in json.loads(output)["benchmarks"]:
        if row.get("error_occurred"):
            sys.exit(f"{row['name']}: {row['error_message']}")
        words = [word for word in row["name"].split("/") if ":" not in word and not word.endswith("_time")]
        arguments = []
        while len(words) > 2 and words[-1].isdigit():
            arguments.insert(0, words.pop())
        # CASE/WHO/ARG... becomes CASE/ARG.../WHO, so that each size is a case of its own.
        yield "/".join(words[:-1] + arguments + words[-1:]), row["real_time"] * SECONDS[row["time_unit"]], row.get(
            "label", "")


def readable(seconds):
    unit = next((unit for unit, size in SECONDS.items() if seconds >= size), "ns")
    return f"{seconds / SECONDS[unit]:.1f} {unit}"


def report(build, name):
    cases, ratios = defaultdict(dict), defaultdict(list)
    for measured, seconds, note in measurements(build, name):
        case, _, who = measured.rpartition("/")
        cases[case][who] = seconds, note
    print(f"\n{name:36} {'tarv':>10}   {'yardstick':16} {'':>10} {'ratio':>7}")
    for case, times in cases.items():
        ours, note = times.pop("tarv")
        if not times:
            print(f"  {case:34} {readable(ours):>10}   {note}")
        for who, (theirs, _) in times.items():
            ratios[who].append(ours / theirs)
            print(f"  {case:34} {readable(ours):>10}   {who:16} {readable(theirs):>10} {ours / theirs:7.2f}  {note}")
    for who, values in ratios.items():
        if len(values) > 2:
            print(f"  {'geometric mean':34} {'':>10}   {who:16} {'':>10} {statistics.geometric_mean(values):7.2f}")


def main(build, *chosen):
    known = sorted(p.name for p in HERE.iterdir() if (p / "run.py").exists() or (p / "CMakeLists.txt").exists())
    for name in chosen or known:
        if name not in known:
            sys.exit(f"no benchmark '{name}'; there are: {' '.join(known)}")
        report(Path(build), name)


if __name__ == "__main__":
    main(*sys.argv[1:])
