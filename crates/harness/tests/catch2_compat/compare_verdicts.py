"""Runs each pair of programs, one built with Catch2 and one with harness::catch2_compat, and fails
unless both report the same test cases, with the same tags, each passing or failing alike and,
where it fails, with as many failed assertions, and both programs agree on success. Catch2's
results come from its XML report; the compat program's from the harness's JUnit report.

Usage: compare_verdicts.py CATCH2_PROGRAM COMPAT_PROGRAM[,ARG...] [CATCH2_PROGRAM COMPAT ...]
(the arguments after a compat program, comma-separated, are passed to it, e.g. `,--skip,v3: `).
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position


def counted_where_failed(cases):
    """The cases with the failed assertions of passing ones left out: the harness reports none for
    a test that passes, and a [!shouldfail] test passes by failing."""
    return {name: (verdict, tags, failures if verdict == "failed" else 0)
            for name, (verdict, tags, failures) in cases.items()}


def main(programs):
    failed = 0
    for catch2, compat in peer_runs.groups(programs, 2, "CATCH2_PROGRAM COMPAT_PROGRAM"):
        expected, catch2_status = peer_runs.catch2_cases(catch2)
        actual, compat_status = peer_runs.harness_cases(compat.split(","))
        problems = peer_runs.compare("Catch2", counted_where_failed(expected), catch2_status,
                                     "compat", actual, compat_status)
        failed += not peer_runs.report(f"{compat} differs from {catch2}", problems,
                                       peer_runs.cases_alike(compat, actual, compat_status))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
