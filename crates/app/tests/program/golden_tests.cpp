// logging_tests as its users run it: each run's whole report is compared with an expected file in
// expected/, one test per row (`logging_program_tests golden::NAME`).
#include <string>
#include <vector>

#include "harness/harness.hpp"
#include "program/logging_tests_program.hpp"
#include "tests_support/golden.hpp"

namespace {

using tests_support::golden_case;

// One test thread makes the tests finish in a fixed order. With several, the report's lines could
// change places between runs and no longer match the expected file.
const std::string one = "--test-threads=1";

// Each row gives the test's name, the program, its arguments, extra variables, the exit status and
// the file with the expected report. Only the listing row goes without the single thread, since it
// runs no tests. The isolated row names logging_default.stdout again, so an edit to that file
// changes what two rows expect.
const std::vector<golden_case> golden_cases = {
    {"logging_default", "logging_tests", {one}, {}, 0, "logging_default.stdout", ""},
    {"logging_list", "logging_tests", {"--list"}, {}, 0, "logging_list.stdout", ""},
    {"logging_filter_rotation",
     "logging_tests",
     {one, "rotation"},
     {},
     0,
     "logging_filter_rotation.stdout",
     ""},
    {"logging_filter_rotation_creates",
     "logging_tests",
     {one, "rotation", "creates"},
     {},
     0,
     "logging_filter_rotation_creates.stdout",
     ""},
    {"logging_filter_no_match",
     "logging_tests",
     {one, "no_such_test"},
     {},
     0,
     "logging_filter_no_match.stdout",
     ""},
    {"logging_exact_partial",
     "logging_tests",
     {one, "--exact", "rotation"},
     {},
     0,
     "logging_exact_partial.stdout",
     ""},
    {"logging_exact_whole",
     "logging_tests",
     {one, "--exact", "rotation_triggers_when_active_log_reaches_max_bytes"},
     {},
     0,
     "logging_exact_whole.stdout",
     ""},
    {"logging_ignored", "logging_tests", {one, "--ignored"}, {}, 0, "logging_ignored.stdout", ""},
    {"logging_include_ignored",
     "logging_tests",
     {one, "--include-ignored"},
     {},
     0,
     "logging_include_ignored.stdout",
     ""},
    {"logging_bench", "logging_tests", {one, "--bench"}, {}, 0, "logging_bench.stdout", ""},
    {"logging_show_output",
     "logging_tests",
     {one, "--show-output", "mirror"},
     {},
     0,
     "logging_show_output.stdout",
     ""},
    {"logging_terse", "logging_tests", {one, "-q"}, {}, 0, "logging_terse.stdout", ""},
    // Isolated, the report is the one of a run in process.
    {"logging_isolated",
     "logging_tests",
     {one, "-Zunstable-options", "--isolate"},
     {{"HARNESS_BOOTSTRAP", "1"}},
     0,
     "logging_default.stdout",
     ""},
};

}  // namespace

HARNESS_TABLE_TEST(golden, golden_cases) {
  // The row carries only the bare names, such as logging_tests and logging_default.stdout, so the
  // path of the program and the directory of the expected files are passed beside it.
  tests_support::check_golden(row, LOGGING_TESTS_PROGRAM, LOGGING_EXPECTED_DIR);
}
