"""Runs each pair of programs, one built with GoogleTest and one with harness::gtest_compat, and
fails unless both report the same tests with the same verdict and agree on success.

Usage: compare_verdicts.py GTEST_PROGRAM COMPAT_PROGRAM [GTEST_PROGRAM COMPAT_PROGRAM ...]
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position


def main(programs):
    failed = 0
    for gtest, compat in peer_runs.groups(programs, 2, "GTEST_PROGRAM COMPAT_PROGRAM"):
        expected, gtest_status = peer_runs.gtest_verdicts([gtest])
        actual, compat_status = peer_runs.harness_verdicts([compat, "--test-threads", "1"])
        problems = peer_runs.compare("GoogleTest", expected, gtest_status, "compat", actual,
                                     compat_status)
        failed += not peer_runs.report(
            f"{compat} differs from {gtest}", problems,
            f"{compat}: {len(actual)} tests alike, exit status {compat_status}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
