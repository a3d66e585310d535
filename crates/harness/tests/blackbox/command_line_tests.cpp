// The command line as a user meets it: every option, every rejection, with exact output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"
#include "tests_support/scratch_directory.hpp"

namespace {

// Starts small fixture programs as child processes and compares their exit status, standard output
// and standard error with literal text. Rejected command lines are rows of one table, whose
// mismatches are gathered into a single report; help and the log file have tests of their own.
// Most of the log file tests pick a path under the temporary folder, clear it, let the child write
// it, then read it back and remove it. The map below is the environment of the table rows that
// must get past the check for a development build.
const std::map<std::string, std::string> development = {{"HARNESS_BOOTSTRAP", "1"}};

using blackbox::run;

}  // namespace

// Runs every row against a fixture that passes when its tests are run, so status 101 and an empty
// standard output show that the command line was refused before any test started.
HARNESS_TEST(rejected_command_lines) {
  // Each prints one error line on standard error, nothing on standard output, and exits with 101.
  const struct {
    std::vector<std::string> arguments;
    // An empty map leaves the development gate closed. The two `-Z` rows show the difference:
    // without the variable the option itself is refused, while with it the harness gets as far as
    // the value `stable` and refuses that instead. The last rows set the variable but not always
    // `-Z`, because the gated options need both.
    std::map<std::string, std::string> environment;
    // Holds the text between the "error: " prefix and the closing newline, which the loop adds.
    // The row with 18446744073709551616 is 2 to the power of 64, one more than a 64-bit unsigned
    // number can hold, so it reaches the overflow message and not the one for bad digits.
    std::string message;
  } cases[] = {
      {{"--test-threads", "0"}, {}, "argument for --test-threads must not be 0"},
      {{"--test-threads", "x"},
       {},
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads="},
       {},
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
       "string)"},
      {{"--test-threads", "18446744073709551616"},
       {},
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"--color", "sometimes"},
       {},
       "argument for --color must be auto, always, or never (was sometimes)"},
      {{"--format", "xml"},
       {},
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--ignored", "--include-ignored"},
       {},
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--frobnicate"}, {}, "Unrecognized option: 'frobnicate'"},
      {{"-x"}, {}, "Unrecognized option: 'x'"},
      {{"--skip"}, {}, "Argument to option 'skip' missing"},
      {{"--list", "--list"}, {}, "Option 'list' given more than once"},
      {{"--list=yes"}, {}, "Option 'list' does not take an argument"},
      {{"-Z", "unstable-options"},
       {},
       "the option `Z` is only accepted by development builds of the harness"},
      {{"-Z", "stable"}, development, "Unrecognized option to `Z`"},
      {{"--format", "json"},
       {},
       "the \"json\" format is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"--format=junit"},
       development,
       "the \"junit\" format is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"--fail-fast"},
       development,
       "the option \"fail-fast\" is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"-Zunstable-options", "--shuffle-seed", "seed"},
       development,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
  };
  // Mismatches are collected here and checked once after the loop, so one wrong row does not hide
  // the others.
  std::string problems;
  for (const auto& c : cases) {
    const auto result = run("fixture_passing", c.arguments, c.environment);
    const std::string expected = "error: " + c.message + "\n";
    // The exit status is optional. An empty one compares unequal to 101, so a child that ended
    // without a status counts as a mismatch too.
    if (result.exit_status != 101 || !result.standard_output.empty() ||
        result.standard_error != expected) {
      std::string command;
      for (const auto& argument : c.arguments) {
        command += " " + argument;
      }
      // A missing exit status is printed as -1, since there is no number to show.
      problems += "for" + command + ": status " + std::to_string(result.exit_status.value_or(-1)) +
                  ", stdout " + harness::quoted(result.standard_output) + ", stderr " +
                  harness::quoted(result.standard_error) + "\n  expected " +
                  harness::quoted(expected) + "\n";
    }
  }
  harness::check(problems.empty(), problems);
}

HARNESS_TEST(help_goes_to_standard_output) {
  for (const char* option : {"-h", "--help"}) {
    const auto result = run("fixture_passing", {option});
    // The usage line names the program by the path it was started with, so the expected text is
    // built from program_path and not from the bare fixture name.
    const std::string first_line =
        "Usage: " + blackbox::program_path("fixture_passing") + " [OPTIONS] [FILTERS...]\n";
    harness::check_eq(result.exit_status, 0, "help exits with 0");
    // Compares just the opening of the output, which leaves the option texts free to change. When
    // the output is shorter than the usage line, substr returns what there is and the comparison
    // fails without throwing.
    harness::check_eq(result.standard_output.substr(0, first_line.size()), first_line,
                      "help starts with the usage line");
    harness::check_eq(result.standard_error, "", "help writes nothing to standard error");
    // A missing "--include-ignored" makes find return npos, the largest position, so the
    // comparison fails in that case as well.
    harness::check(
        result.standard_output.find("--include-ignored") < result.standard_output.find("-Z"),
        "options are listed in their documented order");
  }
}

HARNESS_TEST(logfile_records_every_finished_test) {
  const auto path = tests_support::process_temp_path("harness_blackbox_logfile.txt");
  // Clears what an earlier run may have left under the same name, which could otherwise be read
  // back as this run's log. Removing a file that does not exist is not an error.
  std::filesystem::remove(path);
  // One test thread keeps the log lines in a fixed order, which the comparison below relies on.
  const auto result = run("fixture_outcomes", {"--logfile", path.string(), "--test-threads", "1"});
  harness::check(result.exit_status == 101, "the outcomes fixture fails");
  // The deprecation warning has no newline at its end, and this exact comparison pins that down.
  harness::check_eq(result.standard_error, "warning: `--logfile` is deprecated");
  std::stringstream content;
  {
    std::ifstream in(path);  // closed before the file is removed, as Windows requires
    content << in.rdbuf();
  }
  // A line is the outcome, a colon and the cause if there is one, then the test's name. In the
  // first line the outcome is "ignored", the cause is "needs a network" and the name is
  // "ignored_with_message".
  const std::string expected =
      "ignored: needs a network ignored_with_message\n"
      "ignored ignored_without_message\n"
      "failed: the function said no returns_failure_text\n"
      "ok should_fail_and_fails\n"
      "failed: test did not fail as expected should_fail_but_passes\n"
      "ok should_fail_with_text_matching\n";
  // Compares the start of the log with these six lines; the fixture has more tests, whose lines
  // follow them.
  harness::check_eq(content.str().substr(0, expected.size()), expected, "the log file");
  std::filesystem::remove(path);
}

HARNESS_TEST(logfile_keeps_the_line_of_a_test_that_crashes_the_process) {
  const auto path = tests_support::process_temp_path("harness_blackbox_crash_log.txt");
  std::filesystem::remove(path);
  // `--exact aborts` selects the one crashing test, so its line is the whole content expected in
  // the log.
  const auto result =
      run("fixture_crash", {"--logfile", path.string(), "--exact", "aborts", "--test-threads", "1"},
          {{"TSAN_OPTIONS", "report_signal_unsafe=0"}});
  // Holds for a nonzero status and for no status at all, because an empty optional is also unequal
  // to 0. A child killed by a signal may therefore end either way.
  harness::check(result.exit_status != 0, "a crashed run does not end with 0");
  std::stringstream content;
  {
    std::ifstream in(path);
    content << in.rdbuf();
  }
  // The line has to be in the file although the process never returned from the test, so it cannot
  // depend on a normal end of the run.
  harness::check_eq(content.str(), "failed: the process crashed while this test ran aborts\n",
                    "the log file");
  std::filesystem::remove(path);
}

HARNESS_TEST(logfile_that_cannot_be_created_is_an_error_line_before_any_test) {
  // The parent folder does not exist, so opening the log file for writing fails whatever the
  // user's permissions are.
  const auto missing =
      std::filesystem::temp_directory_path() / "harness_no_such_folder" / "run.log";
  const auto result = run("fixture_passing", {"--logfile", missing.string()});
  harness::check_eq(result.exit_status, 101);
  harness::check_eq(result.standard_output, "", "no test ran");
  // The warning ends without a newline, so the error text follows it directly and
  // "deprecatederror" is what really appears.
  const std::string expected_start =
      "warning: `--logfile` is deprecatederror: cannot create the log file " +
      harness::quoted(missing.string()) + ": ";
  // rfind with position 0 tests for a prefix. The system's own message and number differ between
  // platforms, so they are matched by "(os error " alone. The prefix test comes first and
  // guarantees that back() is not called on an empty string. No "thread '" may appear, since this
  // is not a test's failure report.
  harness::check(
      result.standard_error.rfind(expected_start, 0) == 0 &&
          result.standard_error.find("(os error ") != std::string::npos &&
          result.standard_error.back() == '\n' &&
          result.standard_error.find("thread '") == std::string::npos,
      "one error line, as a log file that cannot be written gets:\n" + result.standard_error);
}

#if !defined(_WIN32)  // needs /dev/full
// /dev/full can be opened, but writes to it fail with "No space left on device", so the error
// arises while logging and not at the start as in the test above.
HARNESS_TEST(logfile_that_cannot_be_written_fails_the_run) {
  // Every test passes, but the log that was asked for is lost: that must not pass as success.
  const auto result = run("fixture_passing", {"--logfile", "/dev/full", "--test-threads", "1"});
  harness::check_eq(result.exit_status, 101);
  harness::check_eq(result.standard_error,
                    "warning: `--logfile` is deprecated"
                    "error: cannot write to the log file \"/dev/full\": No space left on device "
                    "(os error 28)\n");
  // The three tests still ran and are reported as passed, so the status 101 comes from the lost
  // log alone.
  harness::check(result.standard_output.find("test result: ok. 3 passed") != std::string::npos,
                 "the console report is incomplete:\n" + result.standard_output);
}
#endif
