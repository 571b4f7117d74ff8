#!/usr/bin/env python3
"""Runs each test program of a build whole, in one process, as a contributor runs one by hand.

usage: scripts/whole.py BUILD_DIR [JOBS]

CTest runs every case in a process of its own; here each program runs all its cases in one, so that state one case
leaves behind for the next shows. A program runs where CTest would run its cases, in a process group of its own, and
is ended with its group when it overruns; programs whose cases lock one resource under CTest run one at a time.
Prints one line a program and exits 1 if any failed.
"""
import concurrent.futures
import contextlib
import json
import os
import signal
import subprocess
import sys
import threading
import time

TIMEOUT = 900

# Programs whose cases each need what a process keeps once it is set, and so run each case alone: the SQL Server driver
# keeps the settings, the server's versions and the properties of its first attach; a driver's start installs its
# new-handler for the process; the engine's proxies keep the driver library's entry points once found; a driver
# program's SQL trace starts the driver's log only where no log is open yet.
ONE_CASE_A_PROCESS = {"driver_msql_test", "programs_pelgar_test", "sql_statement_test", "driver_framework_test"}


def programs(build):
    """Each test program, with where it runs, its variables and the resources that some of its cases lock."""
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True, capture_output=True,
                           text=True).stdout
    found = {}
    for test in json.loads(shown)["tests"]:
        command = test.get("command") or []
        if not any(arg.startswith("--gtest_filter=") for arg in command):
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        program = found.setdefault(command[0], (properties.get("WORKING_DIRECTORY", build),
                                                properties.get("ENVIRONMENT", []), set()))
        program[2].update(properties.get("RESOURCE_LOCK", []))
    return found


RESOURCES = {}
RESOURCES_GUARD = threading.Lock()


def resource_locks(names):
    with RESOURCES_GUARD:
        return [RESOURCES.setdefault(name, threading.Lock()) for name in sorted(names)]


def cases(program, where, env):
    listed = subprocess.run([program, "--gtest_list_tests"], cwd=where, env=env, check=True, capture_output=True,
                            text=True).stdout
    suite = ""
    for line in listed.splitlines():
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif line.strip():
            yield suite + line.split("#")[0].strip()


def run_once(command, where, env):
    process = subprocess.Popen(command, cwd=where, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=TIMEOUT)
        return process.returncode, output.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return "timeout", output.decode(errors="replace")


def run(program, where, environment, resources):
    with contextlib.ExitStack() as held:
        for lock in resource_locks(resources):
            held.enter_context(lock)
        return run_unlocked(program, where, environment)


def run_unlocked(program, where, environment):
    env = dict(os.environ)
    env.update(item.split("=", 1) for item in environment)
    started = time.monotonic()
    if os.path.basename(program) not in ONE_CASE_A_PROCESS:
        status, output = run_once([program], where, env)
        return program, status, time.monotonic() - started, output
    status, outputs = 0, []
    for case in cases(program, where, env):
        case_status, output = run_once([program, f"--gtest_filter={case}"], where, env)
        if case_status != 0:
            status = case_status
            outputs.append(output)
    return program, status, time.monotonic() - started, "\n".join(outputs)


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    build = sys.argv[1]
    # A shell that starts this in its background leaves SIGINT and SIGQUIT ignored, and a program inherits that;
    # as under CTest, the programs get the default actions (a caught signal is the default again after exec).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGQUIT, signal.SIG_DFL)
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else max(1, os.cpu_count() // 2)
    found = programs(build)
    if not found:
        print(f"whole.py: {build} has no test programs", file=sys.stderr)
        return 1
    failed = []
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for program, status, seconds, output in pool.map(lambda item: run(item[0], *item[1]), sorted(found.items())):
            name = os.path.basename(program)
            print(f"{'ok' if status == 0 else 'FAILED':6} {name} ({seconds:.0f} s)" +
                  ("" if status == 0 else f", status {status}"), flush=True)
            if status != 0:
                failed.append(name)
                print("\n".join(output.splitlines()[-60:]))
    if failed:
        print(f"{len(failed)} of {len(found)} test programs failed run whole: {' '.join(failed)}")
        return 1
    print(f"all {len(found)} test programs pass run whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
