"""CTest's view of fixture_display_names, registered by harness_discover_tests: every display name
is a CTest test of exactly that name, with the kind and the tags as labels, and `ctest -R` with
the name as its whole pattern finds that test alone and runs it.

    ctest_runs_display_names.py CTEST BUILD_DIR

The expected names are written out here, not taken from the program's listing.
"""

import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
# pylint: disable=wrong-import-position
import nested_ctest  # noqa: E402

PREFIX = "fixture_display_names::"

# name -> (labels, passes)
WANTED = {
    "Fits in 64 bits::int": (["unit"], True),
    "Fits in 64 bits::long": (["unit"], True),
    "Größe ≤ 4 KiB, 日本語": (["unit"], True),
    "Parser.RejectsEmptyInput": (["parse", "unit"], True),
    "Parses numbers::minus_twelve": (["parse", "table", "unit"], True),
    "Parses numbers::zero": (["parse", "table", "unit"], True),
    "Valid option names": (["cli", "parse", "unit"], True),
    "fails with its name in the report": (["unit"], False),
    "markup <a href='x'> & \"y\"\twith a tab": (["unit"], True),
    'odd;names [with "quotes"] $HOME \\ and ]==] too': (["unit"], True),
    "plain_identifier_name": (["unit"], True),
    "unbalanced [ bracket; ${not_a_variable}": (["unit"], True),
}

problems = []


def expect(condition, message):
    if not condition:
        problems.append(message)


def cmake_regex_literal(text):
    """`text` as a CMake regular expression that matches exactly it."""
    return "".join("\\" + c if c in "^$.[]*+?()|\\" else c for c in text)


def main():
    ctest, build_dir = sys.argv[1], sys.argv[2]
    tests = nested_ctest.listed(ctest, build_dir, "-R", "^" + cmake_regex_literal(PREFIX))
    expect(set(tests) == {PREFIX + name for name in WANTED},
           f"ctest --show-only=json-v1 lists {sorted(tests)}")
    for name, (labels, passes) in WANTED.items():
        test = tests.get(PREFIX + name)
        if test is None:
            continue
        command = test.get("command", [])
        expect(command[-2:] == ["--exact", name], f"{name!r}: command {command!r}")
        expect(sorted(nested_ctest.labels(test)) == labels,
               f"{name!r}: labels {nested_ctest.labels(test)}")

        status, output = nested_ctest.ran(ctest, build_dir, "-V", "-R",
                                          "^" + cmake_regex_literal(PREFIX + name) + "$")
        summary = ("100% tests passed, 0 tests failed out of 1" if passes
                   else "0% tests passed, 1 tests failed out of 1")
        expect(summary in output and (status == 0) == passes,
               f"{name!r}: ctest -R ran other than one {'passing' if passes else 'failing'} "
               f"test (exit status {status}):\n{output}")
        verdict = "ok" if passes else "FAILED"
        expect("running 1 test\n" in output.replace("\r\n", "\n")
               and f"test {name} ... {verdict}" in output,
               f"{name!r}: the program did not run that one test:\n{output}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
