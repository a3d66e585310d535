#!/usr/bin/env python3
"""Checks a built harness_only consumer from the outside.

usage: check_consumer.py BUILD_DIR

- CTest (ctest --show-only=json-v1) has one test per harness test of each program, as
  PROGRAM::NAME, with the properties given to harness_discover_tests, and no NAME_NOT_BUILT;
- ctest runs them and passes (the hanging program's tests left out);
- the README's temporary-directory fixture holds when its tests run at once;
- the JUnit classname of a program made by harness_add_test_executable does not depend on where
  the project was checked out;
- with the hanging program registered, ctest stops its hanging test at the TIMEOUT given
  (reported as a timeout, well before the bound below) while its peer passes.
"""
import json
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

PROGRAMS = {
    # program: properties every one of its tests must have (name -> value as CTest lists it)
    "arithmetic_tests": {"TIMEOUT": 5.0, "ENVIRONMENT": ["CONSUMER_A=1", "CONSUMER_B=2"]},
    "plain_tests": {"LABELS": ["consumer"]},
    "hanging_tests": {"TIMEOUT": 3.0},
    "scratch_tests": {},
    "gtest_style_tests": {},
    "catch2_style_tests": {},
    "cxx17_tests": {},
}
SCRATCH_RUNS = 20
HANG_BOUND_SECONDS = 60

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def program_path(build, name):
    for root, _, files in os.walk(build):
        if name in files and os.access(os.path.join(root, name), os.X_OK):
            return os.path.join(root, name)
    return None


def listed_names(path):
    listing = run([path, "--list"])
    if listing.returncode != 0:
        fail(f"{path} --list exited {listing.returncode}")
    return [line[: -len(": test")] for line in listing.stdout.splitlines() if line.endswith(": test")]


def registered_tests(build):
    shown = run(["ctest", "--test-dir", build, "--show-only=json-v1"])
    if shown.returncode != 0:
        fail(f"ctest --show-only=json-v1 exited {shown.returncode}: {shown.stderr}")
        return {}
    tests = {}
    for test in json.loads(shown.stdout)["tests"]:
        properties = {item["name"]: item["value"] for item in test.get("properties", [])}
        if test["name"] in tests:
            fail(f"{test['name']} is registered twice")
        tests[test["name"]] = properties
    return tests


def check_registration(build, tests):
    for name in tests:
        if name.endswith("_NOT_BUILT"):
            fail(f"CTest shows {name}: the discovery step did not run")
    for program, expected in PROGRAMS.items():
        path = program_path(build, program)
        if path is None:
            if program != "hanging_tests":
                fail(f"{program} was not built")
            continue
        names = listed_names(path)
        if not names:
            fail(f"{program} lists no test")
        for test_name in names:
            registered = tests.get(f"{program}::{test_name}")
            if registered is None:
                fail(f"{program}::{test_name} is not registered with CTest")
                continue
            for key, value in expected.items():
                # Labels given are added to the test's kind, which is always a label.
                if key == "LABELS":
                    ok = set(value) <= set(registered.get(key, []))
                else:
                    ok = registered.get(key) == value
                if not ok:
                    fail(f"{program}::{test_name}: {key} is {registered.get(key)!r}, not {value!r}")
            if "unit" not in registered.get("LABELS", []):
                fail(f"{program}::{test_name} lacks its kind among its LABELS")
        extra = [t for t in tests if t.startswith(program + "::") and t[len(program) + 2 :] not in names]
        if extra:
            fail(f"CTest has tests that {program} does not list: {extra}")


def check_ctest_run(build):
    result = run(["ctest", "--test-dir", build, "--output-on-failure", "-E", "^hanging_tests::"])
    print(result.stdout)
    if result.returncode != 0:
        fail(f"ctest exited {result.returncode}")
    if not re.search(r"\b0 tests failed out of [1-9]", result.stdout):
        fail("ctest did not run and pass the tests")


def check_class_name(build):
    path = program_path(build, "arithmetic_tests")
    if path is None:
        return
    report = run([path, "-Z", "unstable-options", "--format", "junit"],
                 env=dict(os.environ, HARNESS_BOOTSTRAP="1"))
    classes = {case.get("classname") for case in ElementTree.fromstring(report.stdout).iter("testcase")}
    if classes != {"arithmetic_tests"}:
        fail(f"arithmetic_tests' JUnit classnames are {classes}, not relative to the project")


def check_scratch_fixture(build):
    """The README's fixture holds when its tests run at once, as threads of one process."""
    path = program_path(build, "scratch_tests")
    if path is None:
        return
    for _ in range(SCRATCH_RUNS):
        result = run([path, "--test-threads", "3"])
        if result.returncode != 0:
            fail(f"scratch_tests failed with its tests running at once:\n{result.stdout}")
            return


def check_hanging(build, tests):
    if "hanging_tests::waits_forever" not in tests:
        return
    start = time.monotonic()
    result = run(["ctest", "--test-dir", build, "-R", "^hanging_tests::"],
                 timeout=HANG_BOUND_SECONDS)
    elapsed = time.monotonic() - start
    print(result.stdout)
    if result.returncode == 0:
        fail("ctest passed a test that hangs")
    if not re.search(r"hanging_tests::waits_forever[ .]*\*\*\*Timeout", result.stdout):
        fail("ctest did not report the hanging test as a timeout")
    if not re.search(r"hanging_tests::finishes_at_once[ .]*Passed", result.stdout):
        fail("the hanging test's peer did not pass")
    print(f"the hanging test was stopped; ctest took {elapsed:.1f} s")


def main():
    build = sys.argv[1]
    tests = registered_tests(build)
    check_registration(build, tests)
    check_ctest_run(build)
    check_class_name(build)
    check_scratch_fixture(build)
    check_hanging(build, tests)
    if failures:
        print(f"{len(failures)} consumer check(s) failed", file=sys.stderr)
        return 1
    print(f"consumer in {build}: {len(tests)} CTest tests registered as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
