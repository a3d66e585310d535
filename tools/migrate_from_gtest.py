#!/usr/bin/env python3
"""Rewrites a GoogleTest source file to the harness's native API.

Usage: migrate_from_gtest.py INPUT [-o OUTPUT]

The rewritten file goes to OUTPUT (standard output without -o). Every construct left as it was
for a person is printed on standard error as

    FILE:LINE: left for a person: CONSTRUCT (why, and the native replacement)

Exit status: 0 when everything was converted, 1 when something was left for a person (the output
is written all the same), 2 when the input could not be read or the command line is wrong.

What it rewrites: the #include of gtest/gtest.h; TEST and TEST_F (to HARNESS_TEST_NAMED and
HARNESS_FIXTURE_TEST_NAMED under the name "Suite.Name"); fixtures derived from testing::Test
(SetUp becomes the constructor, TearDown the destructor); EXPECT_/ASSERT_ TRUE FALSE EQ NE LT LE
GT GE STREQ STRNE NEAR FLOAT_EQ DOUBLE_EQ THROW ANY_THROW NO_THROW with their `<<` messages;
ADD_FAILURE, ADD_FAILURE_AT, FAIL, SUCCEED, GTEST_SKIP, SCOPED_TRACE; TEST_P with
INSTANTIATE_TEST_SUITE_P over Values, ValuesIn, Range, Bool and Combine (to
HARNESS_TABLE_TEST_NAMED); TYPED_TEST and TYPED_TEST_SUITE_P ... INSTANTIATE_TYPED_TEST_SUITE_P
(to HARNESS_TYPED_TEST_NAMED); a main() that only runs the tests (dropped: link
harness::harness_main).

Names: "Suite.Name" stays; a parameterised test "Prefix/Suite.Name/INDEX" becomes the row INDEX
of "Prefix/Suite.Name", i.e. "Prefix/Suite.Name::INDEX"; a typed test "Prefix/Suite/INDEX.Name"
becomes "Prefix/Suite.Name::LABEL", LABEL being the type's harness::type_label (the type as
spelled, for the types this script labels).

Python 3 standard library only.
"""
import argparse
import sys

sys.dont_write_bytecode = True  # nothing written next to the sources when a build runs it
# pylint: disable=wrong-import-position
from gtest_migration.migration import Migration  # noqa: E402


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("-o", "--output", help="where to write the result (default: stdout)")
    options = parser.parse_args(argv)
    try:
        with open(options.input, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        print(f"{options.input}: {error.strerror}", file=sys.stderr)
        return 2
    try:
        migration = Migration(text)
        result = migration.run()
    except ValueError as error:
        print(f"{options.input}: cannot rewrite: {error}", file=sys.stderr)
        return 2
    except Exception as error:  # pylint: disable=broad-except
        # A construct the script does not expect; 1 must keep meaning "left for a person".
        print(f"{options.input}: cannot rewrite: {type(error).__name__}: {error}",
              file=sys.stderr)
        return 2
    if options.output:
        with open(options.output, "w", encoding="utf-8") as output:
            output.write(result)
    else:
        sys.stdout.write(result)
    for line, construct, why in sorted(set(migration.left)):
        print(f"{options.input}:{line}: left for a person: {construct} ({why})", file=sys.stderr)
    return 1 if migration.left else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
