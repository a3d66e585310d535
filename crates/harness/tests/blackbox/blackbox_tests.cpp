// Drives the fixture programs as a user would and compares everything they show.
#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string_view>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"
#include "tests_support/text.hpp"

namespace {

#if defined(_WIN32)
bool under_wine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#endif

using blackbox::run;
using tests_support::contains;
using tests_support::sorted_lines;

}  // namespace

HARNESS_TEST(test_stack_size_from_the_environment) {
  const std::map<std::string, std::string> raised = {{"HARNESS_TEST_STACK_SIZE", "32M"}};
  // The default stack holds 6 MiB of frames: what ran on a thread of the system's default size
  // still runs.
  const auto fits = run("fixture_deep_recursion", {"--exact", "recurses_6_mib_deep"});
  harness::check(fits.exit_status == 0 && contains(fits.standard_output, "1 passed;"),
                 [&] { return "6 MiB of frames on the default stack:\n" + fits.standard_output; });
#if defined(_WIN32)
  // Wine ends a thread that overflows its stack without running any handler.
  if (!under_wine())
#endif
  {
    // ... but not 12: it is the variable that lets the deep test pass.
    const auto overflows = run("fixture_deep_recursion", {"--exact", "recurses_12_mib_deep"});
    harness::check(overflows.exit_status != 0 &&
                       (contains(overflows.standard_error, "crashed: Segmentation fault") ||
                        contains(overflows.standard_error, "crashed: stack overflow")),
                   [&] {
                     return "12 MiB of frames on the default stack did not overflow:\n" +
                            overflows.standard_output + overflows.standard_error;
                   });
  }
  // A child process of an isolated run sizes its test's thread from the same variable.
  const std::vector<std::string> isolated = {"-Zunstable-options", "--isolate", "--test-threads",
                                             "1"};
  std::map<std::string, std::string> development = {{"HARNESS_BOOTSTRAP", "1"}};
  const auto by_default = run("fixture_deep_recursion", isolated, development);
  harness::check(by_default.exit_status == 101 &&
                     contains(by_default.standard_output, "test recurses_12_mib_deep ... FAILED") &&
                     contains(by_default.standard_output, "test recurses_6_mib_deep ... ok"),
                 [&] { return "isolated, default stack:\n" + by_default.standard_output; });
  development.insert(raised.begin(), raised.end());
  const auto raised_run = run("fixture_deep_recursion", isolated, development);
  harness::check(raised_run.exit_status == 0 && contains(raised_run.standard_output, "2 passed;"),
                 [&] { return "isolated, raised stack:\n" + raised_run.standard_output; });
}

HARNESS_TEST(parallel_runs_report_every_test_once) {
  for (const char* threads : {"2", "8"}) {
    const auto parallel = run("fixture_mixed_output", {"--test-threads", threads});
    const auto serial = run("fixture_mixed_output", {"--test-threads", "1"});
    const harness::context here(std::string("--test-threads ") + threads);
    harness::check_eq(parallel.exit_status, 101, "a failing parallel run exits with 101");
    // Completion order may differ; the lines themselves may not.
    harness::check_eq(sorted_lines(tests_support::normalise(parallel.standard_output)),
                      sorted_lines(tests_support::normalise(serial.standard_output)),
                      "the lines of the parallel and the serial report");
  }
}

// Every write is one whole piece of its test's output: lines written at once by a test's helper
// threads (to std::cout and std::cerr alike) are neither torn nor lost, each thread's in its own
// order, and none of them lands in the test that runs beside it.
HARNESS_TEST(threads_writing_at_once_keep_their_lines_whole) {
  const std::regex written("(helper [0-7]|main|neighbour) line ([0-9]+) of 400");
  for (const char* threads : {"1", "2", "8"}) {
    const auto result = run("fixture_chatty_threads", {"--show-output", "--test-threads", threads});
    const harness::context here(std::string("--test-threads ") + threads);
    harness::check_eq(result.exit_status, 0, "both tests pass");
    std::map<std::string, std::map<std::string, int>> last_line;  // by test, by writer
    std::string test;
    std::istringstream report(result.standard_output);
    for (std::string line; std::getline(report, line);) {
      if (line.starts_with("---- ") && line.ends_with(" stdout ----")) {
        test = line.substr(5, line.size() - 5 - 12);
        continue;
      }
      std::smatch parts;
      if (!std::regex_match(line, parts, written)) {
        harness::check(!contains(line, " line ") && !contains(line, " of 400"),
                       "a torn line: \"" + line + "\"");
        continue;
      }
      const std::string writer = parts[1];
      harness::check_eq(test,
                        writer == "neighbour" ? "neighbour_writes_alone" : "helpers_write_at_once",
                        "the test whose output holds \"" + line + "\"");
      int& last = last_line[test][writer];
      harness::check_eq(std::stoi(parts[2]), last + 1, "the line after " + writer + "'s last");
      last = std::stoi(parts[2]);
    }
    std::map<std::string, std::map<std::string, int>> expected;
    for (int helper = 0; helper < 8; ++helper) {
      expected["helpers_write_at_once"]["helper " + std::to_string(helper)] = 400;
    }
    expected["helpers_write_at_once"]["main"] = 400;
    expected["neighbour_writes_alone"]["neighbour"] = 400;
    harness::check_eq(last_line, expected, "the last line of every writer, in its test");
  }
}

// With two threads the warning must appear exactly once, and with one thread not at all. The
// fixture passes in the parallel run, so the warning does not change the outcome.
HARNESS_TEST(long_running_warning_only_with_several_threads) {
  const std::string warning = "test sleeps_past_the_limit has been running for over 1 seconds\n";
  const auto parallel = run("fixture_slow", {"--test-threads", "2"});
  harness::check_eq(parallel.exit_status, 0, "the slow fixture passes");
  harness::check(contains(parallel.standard_output, warning),
                 "no long-running warning in:\n" + parallel.standard_output);
  // contains() is also satisfied by a warning that is repeated. The exact number of lines is what
  // rules that out, so a test added to fixture_slow changes the 8 here.
  harness::check_eq(
      std::count(parallel.standard_output.begin(), parallel.standard_output.end(), '\n'), 8,
      "the warning is printed once:\n" + parallel.standard_output);
  const auto serial = run("fixture_slow", {"--test-threads", "1"});
  harness::check(!contains(serial.standard_output, "has been running"),
                 "a single thread never warns:\n" + serial.standard_output);
}

HARNESS_TEST(backtraces_on_request) {
  const auto result = run("fixture_failing", {"--test-threads", "1"}, {{"HARNESS_BACKTRACE", "1"}});
  const harness::context here("the report:\n" + result.standard_output);
  harness::check_eq(result.exit_status, 101, "the failing fixture exits with 101");
  harness::check(contains(result.standard_output, "stack backtrace:\n"), "a backtrace is shown");
  harness::check(contains(result.standard_output, "check_fails_after_printing"),
                 "the backtrace names the test function");
  harness::check(!contains(result.standard_output, "note: run with"),
                 "the note on backtraces is left out when they are on");
}

#if !defined(_WIN32)  // needs /dev/full, `script`, a shell and file size limits
HARNESS_TEST(report_write_failure_is_an_error) {
  // The run's report, the listing and the usage text alike.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--test-threads", "1"}, {"--list"}, {"--help"}, {"-q"}}) {
    const tests_support::process_options options{arguments, {}, "/dev/full"};
    const auto result =
        tests_support::run_process(blackbox::program_path("fixture_passing"), options);
    const harness::context here(arguments.front());
    harness::check_eq(result.exit_status, 101, "a report that cannot be written exits with 101");
    harness::check_eq(result.standard_error,
                      "error: io error when listing tests: io_error { code: 28, message: \"No "
                      "space left on device\" }\n");
  }
  // With several test threads the tests go on from one to the next without the main thread; the
  // error is still told once, and the run still ends with 101.
  for (const std::map<std::string, std::string>& variables :
       {std::map<std::string, std::string>{}, {{"HARNESS_REUSE_THREADS", "1"}}}) {
    const tests_support::process_options options{{"--test-threads", "2"}, variables, "/dev/full"};
    const auto result =
        tests_support::run_process(blackbox::program_path("fixture_passing"), options);
    const harness::context here(variables.empty() ? "a thread per test" : "reused threads");
    harness::check_eq(result.exit_status, 101, "a report that cannot be written exits with 101");
    harness::check_eq(result.standard_error,
                      "error: io error when listing tests: io_error { code: 28, message: \"No "
                      "space left on device\" }\n");
  }
}

HARNESS_TEST(a_reader_that_goes_away_is_a_report_write_error) {
  // As `program | head -c1`: the run and the listing report the broken pipe and exit 101
  // instead of dying silently of SIGPIPE.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--test-threads", "1"}, {"--list"}}) {
    tests_support::process_options options{arguments, {}, std::nullopt};
    options.standard_output_unread = true;
    const auto result =
        tests_support::run_process(blackbox::program_path("fixture_passing"), options);
    const harness::context here(arguments.front());
    harness::check_eq(result.exit_status, 101,
                      "the signal, if any: " + std::to_string(result.signal.value_or(0)));
    harness::check_eq(
        result.standard_error,
        "error: io error when listing tests: io_error { code: 32, message: \"Broken pipe\" }\n");
  }
  // A test's own write to a pipe without reader fails like any other write.
  const auto own_pipe = run("fixture_broken_pipe", {});
  harness::check(
      own_pipe.exit_status == 0 && contains(own_pipe.standard_output, "test result: ok. 1 passed"),
      "the test did not pass:\n" + own_pipe.standard_output);
}

HARNESS_TEST(default_thread_count_follows_what_the_process_may_use) {
  // fixture_slow warns about its slow test only when more than one test runs at once.
  const std::string warning = "has been running for over";
  if (!std::filesystem::exists("/usr/bin/taskset")) {
    harness::skip("taskset is not installed");
  }
  const auto one_cpu = tests_support::run_process(
      "/usr/bin/taskset", {{"-c", "0", blackbox::program_path("fixture_slow")}, {}, {}});
  harness::check(one_cpu.exit_status == 0 && !contains(one_cpu.standard_output, warning),
                 "pinned to one CPU, tests still ran side by side:\n" + one_cpu.standard_output);
  const auto quota = tests_support::run_process(
      "/bin/sh", {{std::string(HARNESS_BLACKBOX_DIR) + "/run_with_one_cpu_quota.sh",
                   blackbox::program_path("fixture_slow")},
                  {},
                  {}});
  if (quota.exit_status == 77) {
    harness::skip("no control group with a CPU quota can be made here");
  }
  harness::check(quota.exit_status == 0 && !contains(quota.standard_output, warning),
                 "under a one-CPU quota, tests still ran side by side:\n" + quota.standard_output +
                     quota.standard_error);
}

HARNESS_TEST(automatic_colour_follows_the_console_and_capture) {
  // `script` gives the program a terminal as its standard output.
  const auto on_terminal = [](std::map<std::string, std::string> environment) {
    return tests_support::run_process(
        "/usr/bin/script",
        {{"-qec", blackbox::program_path("fixture_passing") + " --test-threads 1", "/dev/null"},
         std::move(environment),
         {}});
  };
  const auto captured = on_terminal({});
  harness::check(captured.standard_output.find("\x1b[32mok\x1b[0m") != std::string::npos,
                 "no colour on a terminal: " + harness::quoted(captured.standard_output));
  const auto uncaptured = on_terminal({{"HARNESS_NOCAPTURE", "1"}});
  harness::check(uncaptured.standard_output.find("\x1b[") == std::string::npos &&
                     uncaptured.standard_output.find("test result: ok") != std::string::npos,
                 "colour without capture: " + harness::quoted(uncaptured.standard_output));
  const auto piped =
      tests_support::run_process(blackbox::program_path("fixture_passing"), {{}, {}, {}});
  harness::check(piped.standard_output.find("\x1b[") == std::string::npos, "no colour into a pipe");
}

HARNESS_TEST(uncaptured_print_failure_stops_the_test) {
  // A file size limit lets the header through and then refuses the test's own output.
  const std::string script =
      "trap '' XFSZ; ulimit -f 1; out=$(mktemp); \"$0\" \"$@\" > \"$out\"; status=$?; "
      "rm -f \"$out\"; exit $status";
  const auto result = tests_support::run_process(
      "/bin/sh",
      {{"-c", script, blackbox::program_path("fixture_print_failure"), "--no-capture"}, {}, {}});
  const std::string error = tests_support::normalise(result.standard_error);
  const harness::context here("standard error: " + error);
  harness::check_eq(result.exit_status, 101);
  harness::check(contains(error,
                          "\nthread 'prints_a_lot' (<TID>) failed at "
                          "crates/harness/src/capture/routing.cpp:<LINE>:<COL>:\n"
                          "failed printing to stdout: File too large (os error 27)\n"),
                 "the print failure is reported");
  harness::check(contains(error, "error: io error when listing tests: io_error { code: 27, "),
                 "the report's own write failure is reported");
}
#endif

HARNESS_TEST(crashing_tests_keep_their_output) {
  // Each row names a test of fixture_crash, the text it prints before crashing and the start or
  // whole of the crash description expected on standard error.
  const struct {
    const char* test;
    const char* output;
    const char* description;
  } cases[] = {
    {"aborts", "output before abort\n", "crashed: Aborted"},
#if defined(_WIN32)
    {"segfaults", "output before segfault\n", "crashed: access violation"},
    // Wine ends a thread that overflows its stack without running any handler; Windows runs the
    // handler on the stack that SetThreadStackGuarantee keeps back.
    {under_wine() ? "" : "overflows_the_stack", "output before overflowing the stack\n",
     "crashed: stack overflow"},
#else
    {"segfaults", "output before segfault\n", "crashed: Segmentation fault"},
    // The crash handler runs on a stack of its own, so a stack overflow is reported too.
    {"overflows_the_stack", "output before overflowing the stack\n", "crashed: Segmentation fault"},
#endif
    {"calls_terminate", "output before terminate\n", "crashed: terminate called"},
    {"throws_from_noexcept", "output before noexcept throw\n",
     "crashed: terminate called after throwing an exception: thrown through noexcept"},
  };
  for (const auto& c : cases) {
    // An empty name marks a case that cannot run here, as the stack overflow under Wine. It must
    // be skipped, since there is no test of that name to run.
    if (std::string_view(c.test).empty()) {
      continue;
    }
    // One thread, so that the test's line is begun before it crashes.
    const auto result = run("fixture_crash", {"--exact", c.test, "--test-threads", "1"});
    const harness::context here(c.test);
    // A crash by signal leaves no exit status and other crashes leave a nonzero one; both are
    // accepted. has_value() is tested first because an empty optional must not be dereferenced.
    harness::check(!result.exit_status.has_value() || *result.exit_status != 0,
                   "a crash must not end with status 0");
    // The output was still held by capture when the process went down, so finding it after the
    // begun test line shows that the crash path wrote it out.
    harness::check(contains(result.standard_output, "test " + std::string(c.test) + " ... ") &&
                       contains(result.standard_output, c.output),
                   "captured output lost:\n" + result.standard_output);
    harness::check(contains(result.standard_error, c.description),
                   "no crash report in:\n" + result.standard_error);
  }
}

// Supplies the program's entry point. check_tests.cpp and command_line_tests.cpp declare tests
// without one, so it must not be repeated there when they are linked together.
HARNESS_MAIN()
