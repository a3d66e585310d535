"""Judges tools/migrate_from_gtest.py on suites built twice: as written, with GoogleTest, and as
the script rewrote them, with the harness alone. For each suite it fails unless

- the script left nothing for a person (its report says exit status 0 and nothing else),
- the rewritten source names neither a gtest header nor the testing namespace,
- both programs report the same tests, under the names the script gives them, with the same
  verdicts, and agree on success.

The names: GoogleTest's "Suite.Name" stays; its "Prefix/Suite.Name/INDEX" is the row INDEX of a
table test, "Prefix/Suite.Name::INDEX"; its "Prefix/Suite/INDEX.Name" with "TypeParam = T" is
"Prefix/Suite.Name::LABEL", LABEL being T's harness::type_label.

Usage: compare_migrated.py GTEST_PROGRAM HARNESS_PROGRAM REPORT SOURCE [...]
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the sources when CTest runs it
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "peer_support"))
import peer_runs  # noqa: E402  pylint: disable=wrong-import-position

# The labels harness/typed.hpp gives the fundamental types GoogleTest spells with spaces.
TYPE_LABELS = {"unsigned int": "unsigned"}


def type_label(type_name):
    return TYPE_LABELS.get(type_name, type_name.replace(" ", "_"))


def native_names(gtest):
    """GoogleTest's name of each test -> the rewritten test's name, from --gtest_list_tests."""
    listing = subprocess.run([gtest, "--gtest_list_tests"], capture_output=True, text=True,
                             check=True).stdout
    names = {}
    suite = type_param = None
    for line in listing.splitlines():
        if not line.startswith(" "):
            # A suite's line; gtest_main's greeting is not one.
            match = re.match(r"^(\S+)\.(?:\s+# TypeParam = (.+))?$", line)
            if match:
                suite, type_param = match.group(1), match.group(2)
            continue
        match = re.match(r"^\s+(\S+?)(?:/(\d+))?(?:\s+# GetParam\(\) = .*)?$", line)
        test, row = match.group(1), match.group(2)
        if type_param is not None:
            display = re.sub(r"/\d+$", "", suite)
            names[f"{suite}.{test}"] = f"{display}.{test}::{type_label(type_param)}"
        elif row is not None:
            names[f"{suite}.{test}/{row}"] = f"{suite}.{test}::{row}"
        else:
            names[f"{suite}.{test}"] = f"{suite}.{test}"
    return names


def code_of(source):
    """The source without its comments, for the search of what must be gone."""
    with open(source, encoding="utf-8") as text:
        return re.sub(r"//[^\n]*|/\*.*?\*/", "", text.read(), flags=re.S)


def judge(gtest, native, report, source):
    problems = []
    with open(report, encoding="utf-8") as text:
        said = text.read()
    if said != "exit status 0\n":
        problems.append(f"the script left something for a person:\n{said}")
    for pattern in (r"#\s*include\s*[<\"]g(test|mock)/", r"\btesting::", r"\b(EXPECT|ASSERT)_"):
        for match in re.finditer(pattern, code_of(source)):
            problems.append(f"{source} still has `{match.group()}`")
    names = native_names(gtest)
    found, gtest_status = peer_runs.gtest_verdicts([gtest])
    # A program whose main ignores its arguments lists nothing: its names stay as they are.
    expected = {names.get(name, name): verdict for name, verdict in found.items()}
    actual, native_status = peer_runs.harness_verdicts([native])
    problems += peer_runs.compare("GoogleTest", expected, gtest_status, "rewritten", actual,
                                  native_status)
    return problems, len(actual)


def main(arguments):
    failed = 0
    for group in peer_runs.groups(arguments, 4, "GTEST_PROGRAM HARNESS_PROGRAM REPORT SOURCE"):
        problems, count = judge(*group)
        failed += not peer_runs.report(f"{group[1]} differs from {group[0]}", problems,
                                       f"{group[1]}: {count} tests alike, nothing left for a "
                                       "person")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
