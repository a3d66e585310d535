"""Runs tools/migrate_from_gtest.py as a user would and checks its exit status, what it says on
standard error and what it writes, case by case.

Usage: check_left.py SCRIPT SOURCE_DIR WORK_DIR
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position

# (input, expected exit status, file of the expected standard error with FILE for the input's
# path or None for nothing, texts the output must contain, texts it must not)
CASES = [
    ("left_constructs.cc", 1, "left_constructs.expected",
     ['#include "harness/harness.hpp"',
      'HARNESS_FIXTURE_TEST_NAMED("Shared.Property", Shared) {',
      'harness::expect_eq(*resource_, "shared");',
      "EXPECT_DEATH(std::abort(), \"\");",
      "harness::expect_gt(GetParam(), 0);",
      "#define CHECK_POSITIVE(x) EXPECT_GT(x, 0)"],
     ["#include <gtest/gtest.h>"]),
    ("mixed_verdicts.cc", 0, None,
     ['HARNESS_TEST_NAMED("Checks.PassingOnes") {',
      'HARNESS_TABLE_TEST_NAMED("Before/Even.IsEven", Before_Even_rows) {',
      'HARNESS_TYPED_TEST_NAMED("Large/Sized.FitsInFourBytes", LargeTypes) {',
      "// main() comes from harness::harness_main."],
     ["RUN_ALL_TESTS", "InitGoogleTest", "EXPECT_", "ASSERT_"]),
    ("does_not_exist.cc", 2, None, [], []),
]


def main(script, source_dir, work_dir):
    os.makedirs(work_dir, exist_ok=True)
    failures = 0
    for name, status, expected_file, present, absent in CASES:
        source = os.path.join(source_dir, name)
        output = os.path.join(work_dir, name)
        if os.path.exists(output):
            os.remove(output)
        run = peer_runs.run([sys.executable, script, source, "-o", output])
        problems = []
        if run.returncode != status:
            problems.append(f"exit status {run.returncode}, expected {status}")
        if expected_file:
            with open(os.path.join(source_dir, expected_file), encoding="utf-8") as text:
                expected = text.read().replace("FILE:", source + ":")
            if run.stderr != expected:
                problems.append(f"standard error differs:\n{run.stderr}\nexpected:\n{expected}")
        elif status == 2:
            if not run.stderr.startswith(source + ": "):
                problems.append(f"standard error does not name the input: {run.stderr!r}")
            if os.path.exists(output):
                problems.append("an output was written")
        elif run.stderr:
            problems.append(f"unexpected standard error:\n{run.stderr}")
        if present or absent:
            with open(output, encoding="utf-8") as text:
                written = text.read()
            problems += [f"output lacks {text!r}" for text in present if text not in written]
            problems += [f"output still has {text!r}" for text in absent if text in written]
        failures += not peer_runs.report(name, problems, f"{name}: as expected")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
