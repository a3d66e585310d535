"""Runs each pair of programs, one built with Catch2 and one with harness::catch2_compat, and fails
unless both report the same test cases with the same verdict and agree on success. Catch2's
verdicts come from its XML report; the compat program's from the harness's console lines.

Usage: compare_verdicts.py CATCH2_PROGRAM COMPAT_PROGRAM[,ARG...] [CATCH2_PROGRAM COMPAT ...]
(the arguments after a compat program, comma-separated, are passed to it, e.g. `,--skip,v3: `).
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HARNESS_LINE = re.compile(r"^test (.+) \.\.\. (ok|FAILED|ignored)")
HARNESS_VERDICTS = {"ok": "passed", "FAILED": "failed", "ignored": "skipped"}


def catch2_verdicts(program):
    run = subprocess.run([program, "-r", "xml"], capture_output=True, text=True, check=False)
    found = {}
    try:
        root = ElementTree.fromstring(run.stdout)
    except ElementTree.ParseError as error:
        print(f"{program}: its XML report does not parse: {error}")
        return found, run.returncode
    for case in root.iter("TestCase"):
        result = case.find("OverallResult")
        if result is None:
            continue
        verdict = "passed" if result.get("success") == "true" else "failed"
        if int(result.get("skips", "0") or 0) > 0 and verdict == "passed":
            verdict = "skipped"
        found.setdefault(case.get("name"), verdict)
    return found, run.returncode


def compat_verdicts(command):
    run = subprocess.run(command + ["--test-threads", "1"], capture_output=True, text=True,
                         check=False)
    found = {}
    for line in run.stdout.splitlines():
        match = HARNESS_LINE.match(line)
        if match:
            found.setdefault(match.group(1), HARNESS_VERDICTS[match.group(2)])
    return found, run.returncode


def main(programs):
    if not programs or len(programs) % 2:
        sys.exit("expected pairs of programs")
    mismatches = 0
    for catch2, compat in zip(programs[0::2], programs[1::2]):
        expected, catch2_status = catch2_verdicts(catch2)
        actual, compat_status = compat_verdicts(compat.split(","))
        if not expected:
            print(f"{catch2}: no test case verdicts found in its report")
            mismatches += 1
        if expected != actual or (catch2_status == 0) != (compat_status == 0):
            mismatches += 1
            print(f"{compat} differs from {catch2}:")
            for name in sorted(set(expected) | set(actual)):
                if expected.get(name) != actual.get(name):
                    print(f"  {name}: Catch2 {expected.get(name)}, compat {actual.get(name)}")
            print(f"  exit status: Catch2 {catch2_status}, compat {compat_status}")
        else:
            verdicts = sorted(set(actual.values()))
            print(f"{compat}: {len(actual)} test cases alike ({', '.join(verdicts)}), "
                  f"exit status {compat_status}")
    sys.exit(1 if mismatches else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
