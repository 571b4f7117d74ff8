"""What the benchmarks that run whole programs share."""
import os
import subprocess
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[1]


@contextmanager
def environment(build):
    """Gives the root of a throw-away environment, and the options with which subprocess runs a program in it."""
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder) / "environment"
        subprocess.run([PROJECT / "scripts/env", "create", root], env={**os.environ, "TARV_BUILD": str(build)},
                       stdout=subprocess.DEVNULL, check=True)
        variables = {"QRV": str(root), "QRV_USER": "tarv", "USE_LOGFILE": "1", "TARV_REGISTRY": str(root / "registry")}
        yield root, {"cwd": root, "env": variables}


def timed(command, **options):
    """The seconds that a program takes, and what it prints."""
    start = time.perf_counter()
    output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **options).stdout
    return time.perf_counter() - start, output


def best_time(command, runs=20, **options):
    return min(timed(command, **options)[0] for _ in range(runs))
