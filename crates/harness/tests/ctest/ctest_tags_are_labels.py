"""CTest's view of fixture_catch2_compat, registered by harness_discover_tests: Catch2's tags are
CTest labels, so `ctest -L sections` picks the two test cases tagged [sections] and runs them, the
one that passes and the one that fails.

    ctest_tags_are_labels.py CTEST BUILD_DIR
"""

import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
# pylint: disable=wrong-import-position
import nested_ctest  # noqa: E402

PREFIX = "fixture_catch2_compat::"
SECTIONS = {
    "Sections re-run the set-up": True,
    "A failing REQUIRE stops its section, not the others": False,
}


def main():
    ctest, build_dir = sys.argv[1], sys.argv[2]
    selection = ["-R", "^" + PREFIX, "-L", "^sections$"]
    problems = []
    tests = nested_ctest.listed(ctest, build_dir, *selection)
    if set(tests) != {PREFIX + name for name in SECTIONS}:
        problems.append(f"ctest -L sections lists {sorted(tests)}")
    for name, test in tests.items():
        labels = nested_ctest.labels(test)
        if sorted(labels) != ["sections", "unit"]:
            problems.append(f"{name!r}: labels {labels}")
    _, output = nested_ctest.ran(ctest, build_dir, *selection)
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
