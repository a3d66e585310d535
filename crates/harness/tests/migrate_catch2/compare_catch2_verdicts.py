"""Checks tools/migrate_from_catch2.py on Catch2 sources: each rewrites with nothing left for a
person and no Catch2 header left, and each pair of programs, one built from the sources with real
Catch2 and one from the rewritten sources with harness::harness_main, reports the same test cases,
with the same tags, each passing or failing alike and with as many failed assertions, and both
programs agree on success.

Usage: compare_catch2_verdicts.py --script SCRIPT --sources SOURCE... --migrated DIR
                                  --pairs CATCH2_PROGRAM MIGRATED_PROGRAM[,ARG...] [...]
"""
import argparse
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position

CATCH2_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](catch2/|catch\.hpp)', re.MULTILINE)


def check_rewrites(script, sources, migrated_dir):
    problems = []
    for source in sources:
        run = peer_runs.run([sys.executable, script, source])
        if run.returncode != 0 or run.stderr:
            problems.append(f"{source}: exit status {run.returncode}, standard error:\n"
                            f"{run.stderr}")
        built = os.path.join(migrated_dir, os.path.basename(source))
        with open(built, encoding="utf-8") as migrated:
            text = migrated.read()
        if text != run.stdout:
            problems.append(f"{built}: not what the script writes for {source} now")
        if CATCH2_INCLUDE.search(text):
            problems.append(f"{built}: still includes a Catch2 header")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--migrated", required=True)
    parser.add_argument("--pairs", nargs="+", required=True)
    args = parser.parse_args()
    problems = check_rewrites(args.script, args.sources, args.migrated)
    if len(args.pairs) % 2:
        problems.append("expected pairs of programs")
    for catch2, migrated in zip(args.pairs[0::2], args.pairs[1::2]):
        expected, catch2_status = peer_runs.catch2_cases(catch2)
        actual, migrated_status = peer_runs.harness_cases(migrated.split(","))
        differences = peer_runs.compare("Catch2", expected, catch2_status, "migrated", actual,
                                        migrated_status)
        if differences:
            problems.append("\n".join([f"{migrated} differs from {catch2}:"] +
                                      [f"  {difference}" for difference in differences]))
        else:
            print(peer_runs.cases_alike(migrated, actual, migrated_status))
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
