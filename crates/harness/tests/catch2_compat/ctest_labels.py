"""CTest's view of fixture_catch2_compat, registered by harness_discover_tests: Catch2's tags are
CTest labels, so `ctest -L sections` picks the two test cases tagged [sections] and runs them, the
one that passes and the one that fails.

    ctest_labels.py CTEST BUILD_DIR
"""

import json
import os
import subprocess
import sys

PREFIX = "fixture_catch2_compat::"
SECTIONS = {
    "Sections re-run the set-up": True,
    "A failing REQUIRE stops its section, not the others": False,
}


def clean_environment():
    environment = dict(os.environ)
    for variable in ("CTEST_PARALLEL_LEVEL", "CTEST_OUTPUT_ON_FAILURE"):
        environment.pop(variable, None)
    return environment


def main():
    ctest, build_dir = sys.argv[1], sys.argv[2]
    selection = ["--test-dir", build_dir, "-R", "^" + PREFIX, "-L", "^sections$"]
    problems = []
    listing = subprocess.run([ctest, *selection, "--show-only=json-v1"], env=clean_environment(),
                             stdout=subprocess.PIPE, check=True)
    tests = {t["name"]: t for t in json.loads(listing.stdout.decode("utf-8"))["tests"]}
    if set(tests) != {PREFIX + name for name in SECTIONS}:
        problems.append(f"ctest -L sections lists {sorted(tests)}")
    for name, test in tests.items():
        labels = {p["name"]: p["value"] for p in test.get("properties", [])}.get("LABELS", [])
        if sorted(labels) != ["sections", "unit"]:
            problems.append(f"{name!r}: labels {labels}")
    ran = subprocess.run([ctest, *selection], env=clean_environment(), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    output = ran.stdout.decode("utf-8", errors="replace")
    for name, passes in SECTIONS.items():
        verdict = "Passed" if passes else "Failed"
        if not any(PREFIX + name in line and verdict in line for line in output.splitlines()):
            problems.append(f"{name!r} did not run with the verdict {verdict}")
    if "50% tests passed, 1 tests failed out of 2" not in output:
        problems.append("ctest -L sections ran other than one passing and one failing test")
    for problem in problems:
        print(problem)
    if problems:
        print(output)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
