"""Runs each pair of programs, one built with GoogleTest and one with harness::gtest_compat, and
fails unless both report the same tests with the same verdict and agree on success.

Usage: compare_verdicts.py GTEST_PROGRAM COMPAT_PROGRAM [GTEST_PROGRAM COMPAT_PROGRAM ...]
"""
import re
import subprocess
import sys

GTEST_LINE = re.compile(r"^\[\s*(OK|FAILED|SKIPPED)\s*\] ([^ ,]+)(?:, where .*)? \(\d+ ms\)$")
HARNESS_LINE = re.compile(r"^test (.+) \.\.\. (ok|FAILED|ignored)")
GTEST_VERDICTS = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}
HARNESS_VERDICTS = {"ok": "passed", "FAILED": "failed", "ignored": "skipped"}


def verdicts(command, line_pattern, names):
    run = subprocess.run(command, capture_output=True, text=True, check=False)
    found = {}
    for line in run.stdout.splitlines():
        match = line_pattern.match(line)
        if match:
            name, verdict = (match.group(2), match.group(1)) if line_pattern is GTEST_LINE else (
                match.group(1), match.group(2))
            found.setdefault(name, names[verdict])
    return found, run.returncode


def main(programs):
    if not programs or len(programs) % 2:
        sys.exit("expected pairs of programs")
    mismatches = 0
    for gtest, compat in zip(programs[0::2], programs[1::2]):
        expected, gtest_status = verdicts([gtest], GTEST_LINE, GTEST_VERDICTS)
        actual, compat_status = verdicts([compat, "--test-threads", "1"], HARNESS_LINE,
                                         HARNESS_VERDICTS)
        if not expected:
            print(f"{gtest}: no test verdicts found in its output")
            mismatches += 1
        if expected != actual or (gtest_status == 0) != (compat_status == 0):
            mismatches += 1
            print(f"{compat} differs from {gtest}:")
            for name in sorted(set(expected) | set(actual)):
                if expected.get(name) != actual.get(name):
                    print(f"  {name}: GoogleTest {expected.get(name)}, compat {actual.get(name)}")
            print(f"  exit status: GoogleTest {gtest_status}, compat {compat_status}")
        else:
            print(f"{compat}: {len(actual)} tests alike, exit status {compat_status}")
    sys.exit(1 if mismatches else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
