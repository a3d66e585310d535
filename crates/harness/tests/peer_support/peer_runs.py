"""What the comparisons of a peer framework's program with ours share: running a program, the
verdicts in GoogleTest's and in the harness's console lines, the verdict of a test case in
Catch2's XML report, and what differs between two runs. Each comparison reads the rest of its
peer's output itself.

The scripts in the sibling directories put this directory on sys.path to import it.
"""
import re
import subprocess
import sys

HARNESS_LINE = re.compile(r"^test (.+) \.\.\. (ok|FAILED|ignored)")
HARNESS_VERDICTS = {"ok": "passed", "FAILED": "failed", "ignored": "skipped"}
GTEST_LINE = re.compile(r"^\[\s*(OK|FAILED|SKIPPED)\s*\] ([^ ,]+)(?:, where .*)? \(\d+ ms\)$")
GTEST_VERDICTS = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}


def run(command, **options):
    """The finished run of `command`, its output as text; a failing program is no error here."""
    return subprocess.run(command, capture_output=True, text=True, check=False, **options)


def _console_verdicts(command, pattern, kinds, name_group, verdict_group):
    ran = run(command)
    found = {}
    for line in ran.stdout.splitlines():
        match = pattern.match(line)
        if match:
            # A test named twice keeps its first verdict, as a reader of the log would.
            found.setdefault(match.group(name_group), kinds[match.group(verdict_group)])
    return found, ran.returncode


def harness_verdicts(command):
    """Each test's verdict (passed, failed, skipped) from the harness's console lines, and the
    exit status."""
    return _console_verdicts(command, HARNESS_LINE, HARNESS_VERDICTS, 1, 2)


def gtest_verdicts(command):
    """Each test's verdict from GoogleTest's `[ OK ]`, `[ FAILED ]` and `[ SKIPPED ]` lines, and
    the exit status."""
    return _console_verdicts(command, GTEST_LINE, GTEST_VERDICTS, 2, 1)


def catch2_verdict(overall_result):
    """passed, failed or skipped, from a TestCase's OverallResult in Catch2's XML report."""
    passed = overall_result.get("success") == "true"
    if passed and int(overall_result.get("skips", "0") or 0) > 0:
        return "skipped"
    return "passed" if passed else "failed"


def compare(peer, expected, peer_status, ours, actual, our_status):
    """What differs between the peer's run and ours: each test whose result differs, by name, and
    whether they disagree on success. A peer run without tests is a difference too: a comparison
    with nothing cannot pass."""
    problems = []
    if not expected:
        problems.append(f"no tests found in {peer}'s output")
    for name in sorted(set(expected) | set(actual)):
        if expected.get(name) != actual.get(name):
            problems.append(f"{name}: {peer} {expected.get(name)}, {ours} {actual.get(name)}")
    if (peer_status == 0) != (our_status == 0):
        problems.append(f"exit status: {peer} {peer_status}, {ours} {our_status}")
    return problems


def groups(arguments, size, usage):
    """The arguments in groups of `size`; exits with `usage` unless there are some, evenly."""
    if not arguments or len(arguments) % size:
        sys.exit(f"expected groups of {usage}")
    return list(zip(*[iter(arguments)] * size))


def report(heading, problems, success):
    """Prints `success`, or the heading and each problem below it; whether there were none."""
    if not problems:
        print(success)
        return True
    print(f"{heading}:")
    for problem in problems:
        print(f"  {problem}")
    return False
