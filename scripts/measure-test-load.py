#!/usr/bin/env python3
"""Measures how long each test of a build takes and how much of that it keeps a processor busy,
and writes tests/TestScheduleData.cmake, from which ctest learns which tests may run side by side
(see tests/TestSchedule.cmake).

    scripts/measure-test-load.py [build folder] [tests at once]

The defaults are build/ and 2. Each test runs alone in its process tree, its own processes and
every process they start (the application, the web engine's helpers) counted together. Run it on
a quiet machine after adding or changing slow tests; it takes about as long as the suite on two
processors.
"""
import concurrent.futures
import ctypes
import json
import math
import os
import resource
import subprocess
import sys
import time
from pathlib import Path

PR_SET_CHILD_SUBREAPER = 36
# A processor is four slots (ctest runs four times as many slots as processors).
SLOTS = 4
# Tests shorter than this keep their suite's slots; their overlap gains little.
SHORT = 10.0


def reap(command, cwd):
    """Runs `command` as the reaper of everything it starts; prints "wall cpu code"."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("measure-test-load: the kernel refuses a subreaper")
    start = time.monotonic()
    child = subprocess.Popen(command, cwd=cwd or None, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    code = child.wait()
    # Processes the test left behind are ours now; their time counts once they end.
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    wall = time.monotonic() - start
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"{wall:.2f} {used.ru_utime + used.ru_stime:.2f} {code}")


def measure(test):
    command = [sys.executable, __file__, "--reap", test["cwd"]] + test["command"]
    env = dict(os.environ)
    env.update(test["env"])
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=test["timeout"] + 120)
    wall, cpu, code = done.stdout.split()
    return test["name"], float(wall), float(cpu), int(code)


def tests_of(build):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True,
                             text=True, check=True)
    tests = []
    for entry in json.loads(listing.stdout)["tests"]:
        props = {p["name"]: p["value"] for p in entry.get("properties", [])}
        env = dict(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        tests.append({"name": entry["name"], "command": entry["command"], "cwd": props.get("WORKING_DIRECTORY", ""),
                      "env": env, "timeout": float(props.get("TIMEOUT", 1500))})
    return tests


def slots(wall, cpu):
    return max(1, min(SLOTS, math.ceil(SLOTS * cpu / max(wall, 0.1))))


def suite(name):
    return name.split(".", 1)[0]


def write(rows, path):
    by_suite = {}
    for name, wall, cpu, _ in rows:
        by_suite[suite(name)] = max(by_suite.get(suite(name), 1), slots(wall, cpu))
    lines = ["# Made by scripts/measure-test-load.py: each test's seconds and the slots its processes keep busy.",
             "# Read by TestSchedule.cmake.", "", "set(mvi_suite_slots"]
    lines += [f'  "{name}={n}"' for name, n in sorted(by_suite.items()) if n != SLOTS]
    lines += [")", "", "# Name=slots,seconds of the tests that take long or need fewer slots than their suite.",
              "set(mvi_tests"]
    for name, wall, cpu, _ in sorted(rows, key=lambda r: -r[1]):
        # Parameterised tests named by a value's bytes change names from build to build.
        if "byte object" in name:
            continue
        n = slots(wall, cpu)
        if wall >= SHORT or (n != by_suite[suite(name)] and wall >= 1):
            lines.append(f'  "{name}={n},{wall:.0f}"')
    lines += [")", ""]
    Path(path).write_text("\n".join(lines))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--reap":
        reap(sys.argv[3:], sys.argv[2])
        return
    root = Path(__file__).resolve().parent.parent
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    at_once = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    tests = tests_of(build)
    rows = []
    with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
        running = [pool.submit(measure, test) for test in tests]
        for n, done in enumerate(concurrent.futures.as_completed(running), 1):
            row = done.result()
            rows.append(row)
            name, wall, cpu, code = row
            print(f"{n}/{len(tests)} {name} {wall:.1f}s cpu {cpu:.1f}s{'' if code == 0 else ' (failed)'}", flush=True)
    write(rows, root / "tests" / "TestScheduleData.cmake")
    print(f"wall {sum(r[1] for r in rows) / 60:.1f} min, processor {sum(r[2] for r in rows) / 60:.1f} min")


if __name__ == "__main__":
    main()
