"""Runs each pair of programs, one built with Catch2 and one with harness::catch2_compat, and fails
unless both report the same test cases with the same verdict and agree on success. Catch2's
verdicts come from its XML report; the compat program's from the harness's console lines.

Usage: compare_verdicts.py CATCH2_PROGRAM COMPAT_PROGRAM[,ARG...] [CATCH2_PROGRAM COMPAT ...]
(the arguments after a compat program, comma-separated, are passed to it, e.g. `,--skip,v3: `).
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position


def catch2_verdicts(program):
    run = peer_runs.run([program, "-r", "xml"])
    found = {}
    try:
        root = ElementTree.fromstring(run.stdout)
    except ElementTree.ParseError as error:
        print(f"{program}: its XML report does not parse: {error}")
        return found, run.returncode
    for case in root.iter("TestCase"):
        result = case.find("OverallResult")
        if result is not None:
            found.setdefault(case.get("name"), peer_runs.catch2_verdict(result))
    return found, run.returncode


def main(programs):
    failed = 0
    for catch2, compat in peer_runs.groups(programs, 2, "CATCH2_PROGRAM COMPAT_PROGRAM"):
        expected, catch2_status = catch2_verdicts(catch2)
        actual, compat_status = peer_runs.harness_verdicts(compat.split(",") +
                                                           ["--test-threads", "1"])
        problems = peer_runs.compare("Catch2", expected, catch2_status, "compat", actual,
                                     compat_status)
        verdicts = sorted(set(actual.values()))
        failed += not peer_runs.report(
            f"{compat} differs from {catch2}", problems,
            f"{compat}: {len(actual)} test cases alike ({', '.join(verdicts)}), "
            f"exit status {compat_status}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
