// A run whose tests end the process, crash inside the allocator, flood their output or break the
// console: the reports a user and a CI system get must still be complete and say what happened.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <csignal>
#endif

#include "blackbox/programs.hpp"
#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"
#include "harness/harness.hpp"
#include "tests_support/process.hpp"
#include "tests_support/scratch_directory.hpp"
#include "tests_support/text.hpp"

namespace {

/// Report files of one run, in a folder of their own, removed at the end.
struct report_files {
  // Declared before the two paths because members are initialised in this order and both are built
  // from the folder.
  std::filesystem::path folder;
  std::filesystem::path junit;
  std::filesystem::path log;

  // Two objects alive at the same time need different names, since making the second would
  // otherwise delete the files of the first.
  explicit report_files(const std::string& name)
      : folder(tests_support::process_temp_path("harness_trust_" + name)),
        junit(folder / "junit.xml"),
        log(folder / "run.log") {
    // Anything left from an earlier run is removed first, so an old report cannot be read as the
    // one this run should have written.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  ~report_files() {
    // Taking the error code keeps a failed removal from throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // A copy would remove the folder when it is destroyed, while the original still needs the files.
  report_files(const report_files&) = delete;
  report_files& operator=(const report_files&) = delete;
};

using tests_support::file_text;

using tests_support::contains;

/// Runs the trust fixture with the report files asked for, killed if it hangs.
tests_support::process_result run_with_reports(
    const report_files& files, std::vector<std::string> arguments,
    std::map<std::string, std::string> environment = {}) {
  // The arguments are taken by value, so putting the log file in front leaves a table row's own
  // list as it was.
  arguments.insert(arguments.begin(), {"--logfile", files.log.string()});
  // Assigned after the caller's variables came in, so this path replaces any value the caller gave
  // and the report lands where the checks read it.
  environment["XML_OUTPUT_FILE"] = files.junit.string();
  // The crash report tries the test's output lock inside the signal handler.
  environment["TSAN_OPTIONS"] = "report_signal_unsafe=0";
  tests_support::process_options options{std::move(arguments), std::move(environment),
                                         std::nullopt};
  // A run that hangs is ended after a minute and marked as timed out, which lets a test report the
  // hang instead of hanging with it.
  options.time_limit_seconds = 60;
  return tests_support::run_process(blackbox::program_path("fixture_trust"), options);
}

// Reads the report and insists on a complete document with exactly one suite, so calling it also
// tests that the file was properly closed after a crash or an early exit.
checkers::xml_element junit_suite(const std::filesystem::path& path) {
  const std::string text = file_text(path);
  auto parsed = checkers::parse_xml(text);
  // The parser returns either the document or a description of the problem. The problem is handled
  // first, with the file's text in the message, because std::get below would throw on it without
  // saying what was wrong.
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    harness::fail("the JUnit file is not well-formed XML (" + *problem + "):\n" + text);
  }
  const auto& root = std::get<checkers::xml_document>(parsed).root;
  // The number of children is tested before the first one is looked at, so an empty root fails the
  // check and is not read past its end.
  harness::check(root.name == "testsuites" && root.children.size() == 1 &&
                     root.children[0].name == "testsuite",
                 "one <testsuite> inside <testsuites>");
  // Returned as a copy, because the parsed document it belongs to ends with this function.
  return root.children[0];
}

/// The failure element of the named test case, or nullptr when it has none.
const checkers::xml_element* failure_of(const checkers::xml_element& suite, std::string_view name) {
  // The result points into the suite, so the suite must outlive it. Passing a temporary is fine
  // only when the result is compared with nullptr in the same expression, as some tests here do.
  for (const auto& child : suite.children) {
    // An element without a name attribute is passed over before the attribute is read.
    if (child.name == "testcase" && child.attribute("name") && *child.attribute("name") == name) {
      for (const auto& part : child.children) {
        if (part.name == "failure") {
          return &part;
        }
      }
      // The first test case of that name decides. A case without a failure and a name that is not
      // in the suite both give nullptr, so callers cannot tell the two apart.
      return nullptr;
    }
  }
  return nullptr;
}

// Counts test cases and not failure elements: a case with two failures counts once, which is how
// the suite's own total is compared.
std::size_t failed_cases(const checkers::xml_element& suite) {
  return static_cast<std::size_t>(
      std::count_if(suite.children.begin(), suite.children.end(), [](const auto& child) {
        return child.name == "testcase" &&
               std::any_of(child.children.begin(), child.children.end(),
                           [](const auto& part) { return part.name == "failure"; });
      }));
}

/// The JUnit file agrees with itself and fails `ended` with a message saying so.
void check_junit_blames(const std::filesystem::path& path, const std::string& ended,
                        const std::string& message_part) {
  const auto suite = junit_suite(path);
  // The attribute is text, so the count is turned into text as well. A total written before the
  // ending test was added would show up here as one too low.
  harness::check_eq(*suite.attribute("failures"), std::to_string(failed_cases(suite)),
                    "the failures count agrees with the failed test cases");
  // The suite is kept in a local variable above because this pointer refers into it.
  const auto* failure = failure_of(suite, ended);
  // Has to come before the next check, which reads the message through the pointer.
  harness::check(failure != nullptr, "the test that ended the run is a failure in the JUnit file");
  harness::check(contains(*failure->attribute("message"), message_part),
                 "the failure says why: " + *failure->attribute("message"));
}

}  // namespace

struct ending_case {
  // Also names the folder of the report files, so it must be unique. The test's name would not do,
  // since some tests appear once with one thread and once with two.
  const char* label;
  const char* test;
  const char* threads;
  // Expected in both the JUnit message and the log file. It says whether the ending call came from
  // the test's own thread or from a thread that belongs to no test.
  const char* cause;
};

// The quick_exit row is left out on Windows unless the universal C runtime is used. The last two
// rows repeat earlier tests with two threads, where another test may still be running when the
// process ends.
const ending_case ending_cases[] = {
    {"exit", "exits_with_status_0", "1", "the test ended the process"},
#if !defined(_WIN32) || defined(_UCRT)
    {"quick_exit", "quick_exits_with_status_0", "1", "the test ended the process"},
#endif
    {"exit_on_a_plain_thread", "exits_on_a_plain_thread", "1",
     "a thread of no test ended the process"},
    {"exit_with_two_threads", "exits_with_status_0", "2", "the test ended the process"},
    {"exit_on_a_plain_thread_with_two_threads", "exits_on_a_plain_thread", "2",
     "a thread of no test ended the process"},
};

HARNESS_TABLE_TEST(a_test_that_ends_the_process_fails_the_run_and_finishes_every_report,
                   ending_cases) {
  const char* test = row.test;
  const char* threads = row.threads;
  const char* cause = row.cause;
  const report_files files(row.label);
  const auto result =
      run_with_reports(files, {"--exact", "a_fails_first", test, "--test-threads", threads});
  harness::check(!result.timed_out, "the run ended");
  // The tests whose names say so exit with status 0, which a CI system would take for success. The
  // harness has to replace that with its own failing status.
  harness::check(result.exit_status == 101, "status 101, not the 0 passed to exit");
  harness::check(contains(result.standard_error, "ended the process during the run"),
                 "standard error says so:\n" + result.standard_error);
  harness::check(contains(result.standard_output, "test " + std::string(test) + " ... FAILED\n"),
                 "the test's line:\n" + result.standard_output);
  harness::check(contains(result.standard_output, "\ntest result: FAILED. "),
                 "the summary:\n" + result.standard_output);
  check_junit_blames(files.junit, test, cause);
  // The cause and the name are looked for separately. The space before the name and the newline
  // after it make sure that it is a whole name at the end of a line.
  harness::check(contains(file_text(files.log), std::string(cause)) &&
                     contains(file_text(files.log), " " + std::string(test) + "\n"),
                 "the log file has the test's line:\n" + file_text(files.log));
  // With one thread a_fails_first is finished before the ending test starts, so its result must be
  // in every report. With two threads they can overlap and nothing is required of it. The string
  // view compares the text; comparing the bare pointers would not.
  if (std::string_view(threads) == "1") {
    // The test that failed first is reported as it was, in every report.
    harness::check(contains(result.standard_output, "test a_fails_first ... FAILED\n") &&
                       contains(result.standard_output,
                                "---- a_fails_first stdout ----\noutput of the test that failed "
                                "first\n") &&
                       contains(result.standard_output, "FAILED. 0 passed; 2 failed;"),
                   "the earlier failure is kept:\n" + result.standard_output);
    harness::check(failure_of(junit_suite(files.junit), "a_fails_first") != nullptr,
                   "the earlier failure is in the JUnit file");
    harness::check(contains(file_text(files.log), "failed a_fails_first\n"),
                   "the earlier failure is in the log file");
  }
}

HARNESS_TEST(a_crash_keeps_the_failures_of_the_tests_before_it_in_every_report) {
#if defined(_WIN32)
  // Windows's heap reports a double free its own way; the crash on a plain thread stands in.
  const char* crashing = "segfaults_on_a_plain_thread";
  const std::string cause = "the process crashed on a thread of no test while this test ran";
#else
  // The names chosen here go into the command line and the checks below, and the cause into the
  // expected log line, so each must belong to the same platform branch.
  const char* crashing = "double_frees_a_large_block";
  const std::string cause = "the process crashed while this test ran";
#endif
  const report_files files("crash");
  const auto result =
      run_with_reports(files, {"--exact", "a_fails_first", crashing, "--test-threads", "1"});
  harness::check(!result.timed_out, "the crash report finished; the run hung");
#if !defined(_WIN32)
  // The harness writes its reports and then lets the process die of the original signal, so
  // whoever started it still sees a crash and not an ordinary exit.
  harness::check(result.signal == SIGABRT, "the process died of the crash's signal");
#endif
  harness::check(contains(result.standard_output,
                          "---- a_fails_first stdout ----\noutput of the test that failed first\n"),
                 "the earlier failure's output is kept:\n" + result.standard_output);
  // The spaces at the end are the indentation of a second name, so the list must go on after
  // a_fails_first. The totals then confirm that the crashed test is counted as failed too.
  harness::check(contains(result.standard_output, "\nfailures:\n    a_fails_first\n    ") &&
                     contains(result.standard_output, "FAILED. 0 passed; 2 failed;"),
                 "both failures are listed and counted:\n" + result.standard_output);
#if !defined(_WIN32)
  harness::check(contains(result.standard_output, "before the double free, number 3199 "),
                 "all 200 KB of the crashed test's output are there");
#endif
  // "crashed" occurs in the cause of either platform, so one check serves both.
  check_junit_blames(files.junit, crashing, "crashed");
  harness::check(failure_of(junit_suite(files.junit), "a_fails_first") != nullptr,
                 "the earlier failure is in the JUnit file");
  // The whole file is compared, so each test must have exactly one line, in the order in which
  // they ended. The crashed one has its cause between "failed: " and its name.
  harness::check_eq(file_text(files.log),
                    "failed a_fails_first\nfailed: " + cause + " " + std::string(crashing) + "\n",
                    "the log file");
}

#if !defined(_WIN32)
HARNESS_TEST(a_crash_keeps_earlier_failures_in_the_json_report) {
  // The options are built here and not by the helper above, since only the console report matters.
  // JSON is a gated format, hence both the -Z option and HARNESS_BOOTSTRAP.
  tests_support::process_options options{
      {"-Zunstable-options", "--format", "json", "--exact", "a_fails_first",
       "double_frees_a_large_block", "--test-threads", "1"},
      {{"HARNESS_BOOTSTRAP", "1"}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}},
      std::nullopt};
  options.time_limit_seconds = 60;
  const auto result = tests_support::run_process(blackbox::program_path("fixture_trust"), options);
  harness::check(!result.timed_out, "the crash report finished; the run hung");
  std::vector<checkers::json_value> lines;
  std::istringstream in(result.standard_output);
  for (std::string line; std::getline(in, line);) {
    auto parsed = checkers::parse_json(line);
    // Every line has to parse, so a line cut off by the crash, or crash text mixed into standard
    // output, fails the test and is shown.
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
      harness::fail("not JSON (" + *problem + "): " + line);
    }
    lines.push_back(std::get<checkers::json_value>(std::move(parsed)));
  }
  // A missing key gives an empty string, so lines of other kinds simply do not match and need no
  // handling of their own.
  const auto field = [](const checkers::json_value& value, const char* key) {
    const auto* member = value.find(key);
    return member != nullptr ? member->text : std::string();
  };
  const auto failed = std::count_if(lines.begin(), lines.end(), [&](const auto& value) {
    return field(value, "type") == "test" && field(value, "event") == "failed";
  });
  harness::check_eq(failed, 2, "both failed tests have their failed line");
  // The order of the conditions matters: there must be a last line before it is read, and it must
  // be the suite's failed line before its count is looked up.
  harness::check(!lines.empty() && field(lines.back(), "type") == "suite" &&
                     field(lines.back(), "event") == "failed" &&
                     lines.back().find("failed")->number == 2,
                 "the suite's last line counts both failures");
}
#endif

HARNESS_TEST(a_segfault_on_a_plain_thread_still_finishes_the_reports) {
  const report_files files("plain_thread_crash");
  const auto result = run_with_reports(
      files, {"--exact", "a_fails_first", "segfaults_on_a_plain_thread", "--test-threads", "1"});
  harness::check(!result.timed_out, "the run ended");
  // A process killed by a signal has no exit status, and an empty optional also differs from 0, so
  // this holds for a signal and for a failing status alike.
  harness::check(result.exit_status != 0, "a crash does not pass the run");
#if !defined(_WIN32)
  harness::check(result.signal == SIGSEGV, "the process died of the crash's signal");
  // The line is matched in two parts because what stands between the parentheses is not fixed.
  harness::check(contains(result.standard_error, "thread '<no test>' (") &&
                     contains(result.standard_error, ") crashed: Segmentation fault\n"),
                 "the crash line:\n" + result.standard_error);
#endif
  // The crashing thread belongs to no test, yet the report still needs a failed test case. The
  // test that was running gets it, with a message that names the real source.
  check_junit_blames(files.junit, "segfaults_on_a_plain_thread", "a thread of no test");
  harness::check(contains(file_text(files.log), "failed a_fails_first\n") &&
                     contains(file_text(files.log), " segfaults_on_a_plain_thread\n"),
                 "the log file:\n" + file_text(files.log));
}

struct limit_case {
  const char* label;
  std::vector<std::string> arguments;
};

// Both rows have to pass the same checks, so output must be cut in the same way whether it is
// captured in the process or read from a child.
const limit_case limit_cases[] = {
    {"in_process", {"--exact", "prints_megabytes_and_fails"}},
    // The parent reads the child's output from a pipe and keeps it the same way.
    {"isolated", {"-Zunstable-options", "--isolate", "--exact", "prints_megabytes_and_fails"}},
};

HARNESS_TABLE_TEST(output_past_the_limit_keeps_its_head_and_tail, limit_cases) {
  const report_files files(std::string("limit_") + row.label);
  // The fixture is told to print 3 MB against a limit of 64 KB, so most of the output must be
  // dropped. The bootstrap variable is needed by the isolated row, which uses an unstable option.
  const auto result = run_with_reports(
      files, row.arguments,
      {{"FIXTURE_MEGABYTES", "3"}, {"HARNESS_OUTPUT_LIMIT", "64K"}, {"HARNESS_BOOTSTRAP", "1"}});
  harness::check_eq(result.exit_status, std::optional<int>(101));
  const std::string& out = result.standard_output;
  const std::string header = "---- prints_megabytes_and_fails stdout ----\n";
  const std::size_t head = out.find(header);
  // The message shows only the first 2000 characters, since a report that went wrong here could be
  // megabytes long.
  harness::check(head != std::string::npos, "the output block:\n" + out.substr(0, 2000));
  // The search starts at the test's own block. The match begins with the newline that ends the
  // last kept line, so the left-out line itself starts one character later.
  const std::size_t marker = out.find("\n[... ", head);
  harness::check(marker != std::string::npos, "the left-out line:\n" + out.substr(0, 2000));
  // Half the limit from the start (512 whole lines of 64 bytes), then the left-out line.
  harness::check_eq(marker + 1 - head - header.size(), std::size_t{32 * 1024}, "bytes of the head");
  harness::check(out.compare(head + header.size(), 16, "line 0000000000 ") == 0,
                 "the head starts with the first line");
  const std::size_t number_end = out.find(" bytes of output left out ...]\n", marker);
  harness::check(number_end != std::string::npos, "the left-out line's words");
  // "\n[... " is six characters long, so the number starts at marker + 6 and runs up to the words
  // found above.
  const std::uint64_t left_out = std::stoull(out.substr(marker + 6, number_end - marker - 6));
  // 3 MB is 3145728 bytes and at most 65536 of them are kept, so the number must lie between
  // 3080192 and 3145728.
  harness::check(left_out > 3 * 1024 * 1024 - 64 * 1024 && left_out < 3 * 1024 * 1024,
                 "what is left out is the rest: " + std::to_string(left_out));
  // 3145728 bytes in lines of 64 make 49152 lines. They are numbered from 0, so the last one is
  // 49151.
  harness::check(contains(out, "line 0000049151 ") && contains(out, "failed after printing"),
                 "the tail ends with the last line and the failure report");
  harness::check(out.size() < 100 * 1024, "the report stays near the limit");
  // Reading the suite already requires well-formed XML, so a cut in the captured output must not
  // have damaged the document.
  const auto suite = junit_suite(files.junit);
  harness::check(file_text(files.junit).size() < 100 * 1024, "the JUnit file stays near the limit");
  harness::check(contains(file_text(files.junit), "bytes of output left out ...]"),
                 "the JUnit file has the left-out line");
}

#if !defined(_WIN32)
HARNESS_TEST(a_failing_test_printing_200_mb_costs_the_harness_its_limit_not_its_output) {
  // A resource bound, generous on purpose: 200 MB of output kept whole would take far more.
  const report_files files("memory");
  const auto result =
      run_with_reports(files, {"--exact", "prints_megabytes_and_fails"},
                       {{"FIXTURE_MEGABYTES", "200"}, {"HARNESS_OUTPUT_LIMIT", "1M"}});
  harness::check(!result.timed_out, "the run ended");
  harness::check_eq(result.exit_status, std::optional<int>(101));
  // The bound is 100 MiB, half of what the test prints and far above the limit of 1 MB. A platform
  // that gave no measurement would fail here and show -1.
  harness::check(result.peak_memory_kib.has_value() && *result.peak_memory_kib < 100 * 1024,
                 "peak memory " + std::to_string(result.peak_memory_kib.value_or(-1)) + " KiB");
}
#endif

HARNESS_TEST(the_report_files_complete_when_the_console_fails) {
  const report_files files("console_closed");
  // With one thread, a_fails_first is done before the other test closes standard output, so the
  // two results reach the log in a known order.
  const auto result = run_with_reports(
      files, {"--exact", "a_fails_first", "closes_standard_output", "--test-threads", "1"});
  harness::check_eq(result.exit_status, std::optional<int>(101));
  harness::check(contains(result.standard_error, "error: io error when listing tests: "),
                 "the console's failure is reported:\n" + result.standard_error);
  const auto suite = junit_suite(files.junit);
  harness::check(failure_of(suite, "a_fails_first") != nullptr, "the failure is in the JUnit file");
  // The test that closes the console counts as passed itself. What went wrong with the console is
  // reported on standard error and in the exit status, not as a failure of that test.
  harness::check_eq(file_text(files.log), "failed a_fails_first\nok closes_standard_output\n",
                    "the log file");
#if !defined(_WIN32)
  // The reader of the console went away before the run began.
  const report_files unread("console_unread");
  // Set up by hand because the helper has no way to ask for a standard output that nobody reads.
  tests_support::process_options options{
      {"--logfile", unread.log.string(), "--exact", "a_fails_first"},
      {{"XML_OUTPUT_FILE", unread.junit.string()}},
      std::nullopt};
  options.standard_output_unread = true;
  options.time_limit_seconds = 60;
  const auto gone = tests_support::run_process(blackbox::program_path("fixture_trust"), options);
  harness::check_eq(gone.exit_status, std::optional<int>(101));
  // Not even the header could be written, so no test ran; the JUnit file still ends.
  harness::check_eq(*junit_suite(unread.junit).attribute("tests"), "0",
                    "the JUnit file of a run without a reader");
  // Standard error is a separate stream and still has a reader, so this is where the user can
  // learn why nothing was run.
  harness::check(contains(gone.standard_error, "error: io error when listing tests: "),
                 "the console's failure is reported:\n" + gone.standard_error);
#endif
}
