"""What the comparisons of a peer framework's program with ours share: running a program, the
verdicts in GoogleTest's and in the harness's console lines, each test case's verdict, tags and
failed assertions in Catch2's XML report and in the harness's JUnit report, and what differs
between two runs. What only one comparison reads of its peer's output, it reads itself.

The scripts in the sibling directories put this directory on sys.path to import it.
"""
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HARNESS_LINE = re.compile(r"^test (.+) \.\.\. (ok|FAILED|ignored)")
HARNESS_VERDICTS = {"ok": "passed", "FAILED": "failed", "ignored": "skipped"}
GTEST_LINE = re.compile(r"^\[\s*(OK|FAILED|SKIPPED)\s*\] ([^ ,]+)(?:, where .*)? \(\d+ ms\)$")
GTEST_VERDICTS = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}
# The first line of each failure report in a test's output.
HARNESS_FAILURE = re.compile(r"^thread '.*' \(\d+\) failed at ", re.MULTILINE)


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


def catch2_cases(program):
    """Each test case's (verdict, tags, failed assertions) from Catch2's XML report, and the exit
    status."""
    ran = run([program, "-r", "xml"])
    cases = {}
    try:
        root = ElementTree.fromstring(ran.stdout)
    except ElementTree.ParseError as error:
        print(f"{program}: its XML report does not parse: {error}")
        return cases, ran.returncode
    for case in root.iter("TestCase"):
        result = case.find("OverallResult")
        if result is None:
            continue
        tags = re.findall(r"\[([^\]]*)\]", case.get("tags", ""))
        failures = 0
        for parent in case.iter():
            if parent.tag == "Expression":
                failures += parent.get("success") == "false"
                continue  # an Exception inside says why the expression failed
            failures += sum(1 for child in parent
                            if child.tag in ("Failure", "Exception", "FatalErrorCondition"))
        cases.setdefault(case.get("name"), (catch2_verdict(result), sorted(tags), failures))
    return cases, ran.returncode


def harness_cases(command):
    """Each test's (verdict, tags, failure reports) from the harness's JSON listing and JUnit
    report, and the exit status. The report keeps the output of failed tests only, so a test
    that passes shows no failure reports."""
    environment = dict(os.environ, HARNESS_BOOTSTRAP="1")
    listing = run(command + ["-Z", "unstable-options", "--list", "--format", "json"],
                  env=environment)
    tags = {}
    for line in listing.stdout.splitlines():
        event = json.loads(line)
        if event.get("type") == "test":
            tags[event["name"]] = sorted(event.get("tags", []))
    ran = run(command + ["-Z", "unstable-options", "--format", "junit"], env=environment)
    cases = {}
    for case in ElementTree.fromstring(ran.stdout).iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            verdict = "failed"
        elif case.find("skipped") is not None:
            verdict = "skipped"
        else:
            verdict = "passed"
        output = "".join(out.text or "" for out in case.iter("system-out"))
        failures = len(HARNESS_FAILURE.findall(output))
        cases[case.get("name")] = (verdict, tags.get(case.get("name")), failures)
    return cases, ran.returncode


def cases_alike(program, cases, status):
    """The line that says `program`'s test cases matched, counted by verdict."""
    verdicts = [verdict for verdict, _, _ in cases.values()]
    return (f"{program}: {len(cases)} test cases alike ({verdicts.count('passed')} passed, "
            f"{verdicts.count('failed')} failed, {verdicts.count('skipped')} skipped), "
            f"exit status {status}")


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
