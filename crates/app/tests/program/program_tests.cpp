// logging_tests as a test runner drives it: Bazel's variables, the JSON listing, the gate on the
// development formats, a reader that goes away.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness/harness.hpp"
#include "program/logging_tests_program.hpp"
#include "tests_support/golden.hpp"
#include "tests_support/reports.hpp"
#include "tests_support/scratch_directory.hpp"

namespace fs = std::filesystem;

namespace {

using program::run_logging_tests;
using tests_support::environment;
using tests_support::junit_case;
using tests_support::junit_suite;
using tests_support::junit_test_names;
using tests_support::number_of;
using tests_support::scratch_directory;
using tests_support::text_of;

// Joins the names with single spaces for failure messages. The separator depends on the text so
// far, so the first name gets none: "a" and "b" give "a b", and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text;
}

}  // namespace

HARNESS_TEST(logging_tests_under_bazel_test_variables) {
  // As `bazel test` with shard_count = 2 runs it: each shard has its own temporary directory
  // (TEST_TMPDIR, which Bazel also sets as TMPDIR), a status file to touch, a premature-exit file
  // and a report file.
  scratch_directory scratch("logging_program_tests");
  const std::string one = "--test-threads=1";
  // Shards take the tests in turn from the list sorted by name: positions 0, 2 and 4 go to shard
  // 0, positions 1 and 3 to shard 1. A new or renamed test can therefore move others to the other
  // shard, and both lists, the scratch lists below and the expected reports must follow.
  const std::vector<std::vector<std::string>> expected_tests = {
      {"file_write_succeeds_regardless_of_mirror_to_console_setting",
       "rotation_triggers_when_active_log_reaches_max_bytes",
       "write_log_line_creates_file_and_appends_content"},
      {"rotation_removes_oldest_file_when_max_files_exceeded",
       "write_log_line_appends_multiple_lines_to_same_file"}};
  // The directories the tests of each shard leave behind, plus the lock file, which stays after
  // the run. The mirror test leaves two, so shard 0 has four directories for three tests.
  const std::vector<std::set<std::string>> expected_scratch = {
      {".scratch.lock", "creates_file", "mirror_off", "mirror_on", "rotation_triggers"},
      {".scratch.lock", "appends_lines", "max_files_limit"}};
  // Both shards run to their end before the second loop looks at any file, so damage that shard 1
  // did to the files of shard 0 would show as well.
  for (std::size_t index = 0; index < 2; ++index) {
    const fs::path shard = scratch.path / ("shard" + std::to_string(index));
    // Creates the shard directory along with tmp, so the parent of the status, premature-exit and
    // report files exists before the program starts.
    fs::create_directories(shard / "tmp");
    const std::string temp = (shard / "tmp").string();
    environment variables = {{"TEST_TOTAL_SHARDS", "2"},
                             {"TEST_SHARD_INDEX", std::to_string(index)}};
    variables.insert({{"TEST_TMPDIR", temp},
                      {"TMPDIR", temp},
                      {"TMP", temp},
                      {"TEMP", temp},
                      {"TEST_SHARD_STATUS_FILE", (shard / "status").string()},
                      {"TEST_PREMATURE_EXIT_FILE", (shard / "premature_exit").string()},
                      {"XML_OUTPUT_FILE", (shard / "test.xml").string()}});
    // For index 1 this gives logging_shard_1_of_2, which also names the expected file. The count
    // is written out here, in TEST_TOTAL_SHARDS and in both loops, and these must change together.
    const std::string name = "logging_shard_" + std::to_string(index) + "_of_2";
    tests_support::check_golden({name, "logging_tests", {one}, variables, 0, name + ".stdout", ""},
                                LOGGING_TESTS_PROGRAM, LOGGING_EXPECTED_DIR);
  }

  for (std::size_t index = 0; index < 2; ++index) {
    const fs::path shard = scratch.path / ("shard" + std::to_string(index));
    const std::string where = "shard " + std::to_string(index);
    harness::check(fs::exists(shard / "status"), where + ": the shard status file is not touched");
    // Under Bazel's protocol a test program creates this file when it starts and removes it when
    // it ends normally. One that is left over means that the process exited midway.
    harness::check(!fs::exists(shard / "premature_exit"),
                   where + ": the premature-exit file outlived a normal end");
    const checkers::xml_element suite = junit_suite(shard / "test.xml");
    // Compares vectors, so the order of the cases in the report counts as well as their names.
    harness::check(junit_test_names(suite) == expected_tests[index], [&] {
      return where + ": the JUnit report has [" + joined(junit_test_names(suite)) + "]";
    });
    for (const std::string& name : expected_tests[index]) {
      // The expected class name is a source path with dots for slashes and without its extension.
      harness::check(
          *junit_case(suite, name).attribute("classname") == "crates.app.tests.logging_tests",
          "classname from the declaring file");
    }
    std::set<std::string> scratch_entries;
    // The iterator throws when the directory does not exist, so a run that put its scratch tree
    // elsewhere fails here. It does not descend, so only top-level entries are compared, and it
    // gives them in no fixed order, hence the set.
    for (const auto& entry : fs::directory_iterator(shard / "tmp" / "brenvok_logging_tests")) {
      scratch_entries.insert(entry.path().filename().string());
    }
    harness::check(scratch_entries == expected_scratch[index], [&] {
      std::vector<std::string> found(scratch_entries.begin(), scratch_entries.end());
      return where + ": the scratch tree under TEST_TMPDIR holds [" + joined(found) + "]";
    });
  }
}

HARNESS_TEST(listing_gives_each_name_the_column_its_table_fixes) {
  const auto result = run_logging_tests({"-Zunstable-options", "--list", "--format", "json"},
                                        {{"HARNESS_BOOTSTRAP", "1"}});
  harness::check(result.exit_status == 0, "listing exits with 0");
  const auto lines = tests_support::json_lines(result.standard_output);
  harness::check_eq(lines.size(), std::size_t{6}, "five tests and a closing line");
  // Stops before the last line, which closes the listing and describes no test.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto& entry = lines[i];
    const harness::context where("listing entry " + checkers::to_json(entry));
    const auto name = text_of(entry, "name");
    harness::expect_eq(number_of(entry, "start_col"), 4);
    // The end column lies just past the name: rotation_triggers_when_active_log_reaches_max_bytes
    // has 51 characters, so it starts at 4 and ends at 55.
    harness::expect_eq(number_of(entry, "end_col"), 4 + static_cast<double>(name.size()));
    harness::expect_eq(number_of(entry, "end_line"), number_of(entry, "start_line"));
  }
}

HARNESS_TEST(the_development_formats_stay_gated) {
  const auto gated = run_logging_tests({"--format", "junit"});
  // Standard error is compared whole, so any additional line fails the test too. The message shows
  // that text whichever of the two conditions failed.
  harness::check(
      gated.exit_status == 101 &&
          gated.standard_error ==
              "error: the \"junit\" format is only accepted by development builds of the harness "
              "with -Z unstable-options\n",
      [&] { return "logging_tests let the JUnit format through: " + gated.standard_error; });
}

#if !defined(_WIN32)  // a pipe whose reader is gone is a POSIX notion here
HARNESS_TEST(a_reader_that_goes_away_is_a_report_write_error) {
  // As `logging_tests | head -c1`: the run and the listing report the broken pipe and exit 101
  // instead of dying silently of SIGPIPE.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--test-threads", "1"}, {"--list"}}) {
    tests_support::process_options options{arguments, {}, std::nullopt};
    options.standard_output_unread = true;
    const auto result = tests_support::run_process(LOGGING_TESTS_PROGRAM, options);
    const harness::context here(arguments.front());
    // A child killed by a signal shows its number in the message, 13 for SIGPIPE; 0 there means
    // that it exited by itself with another status.
    harness::check_eq(result.exit_status, 101,
                      "the signal, if any: " + std::to_string(result.signal.value_or(0)));
    // Code 32 is EPIPE, which a write to a pipe without a reader returns when SIGPIPE does not end
    // the process. The same text is expected from both commands, although the first runs tests.
    harness::check_eq(
        result.standard_error,
        "error: io error when listing tests: io_error { code: 32, message: \"Broken pipe\" }\n");
  }
}
#endif

// Supplies the program's entry point. The golden table has no such line of its own.
HARNESS_MAIN()
