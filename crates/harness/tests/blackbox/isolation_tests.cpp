// Tests run one per child process: crashes and hangs fail one test, and the report is the one a
// run in process writes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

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
#include "tests_support/scratch_directory.hpp"

namespace {

using blackbox::run;
using tests_support::environment;
using tests_support::sorted_lines;
using tests_support::with;

using blackbox::development;
using blackbox::in_process_default;
using blackbox::one;
using blackbox::timeout_seconds;
using blackbox::z;

}  // namespace

// Runs one fixture, whose tests crash, hang, fail, print or pass, and looks at what the parent run
// reports about them. The tests vary the command line and the environment to switch between
// isolation and a run in process, then check the console report, the JSON lines or the log file. A
// test that hangs is either skipped or given a time limit, as it would never end by itself.
// Reports whose line order can vary are sorted and normalised before they are compared.
HARNESS_TEST(crashing_and_hanging_tests_fail_alone_and_the_run_goes_on) {
  // Their reports are golden::isolation_pretty, golden::isolation_terse and
  // golden::isolation_nocapture.
  // In parallel the lines come in another order, but they are the same lines.
  const auto serial = run("fixture_isolation", {one, "--skip", "waits_forever"});
  // The hanging test is skipped here as in the serial run, because no time limit is set and it
  // would block both runs.
  const auto parallel =
      run("fixture_isolation", {"--test-threads", "4", "--skip", "waits_forever"});
  harness::check(parallel.exit_status == 101, "a parallel run with crashes exits with 101");
  // Normalising replaces parts that differ from run to run, such as thread ids, and sorting
  // removes the order in which parallel tests finish. What remains must be equal line for line.
  harness::check(
      sorted_lines(tests_support::normalise(parallel.standard_output)) ==
          sorted_lines(tests_support::normalise(serial.standard_output)),
      [&] { return "parallel report differs from the serial one:\n" + parallel.standard_output; });
}

// Finds out from the output alone whether a test ran in a child: the text of printf appears under
// the test's captured output in isolation, and outside it in process.
HARNESS_TEST(isolation_comes_from_the_option_the_variable_or_the_program) {
  // In isolation everything the test writes is its captured output, printf included; in process
  // printf goes straight to the console.
  const std::string captured_printf =
      "---- prints_every_way stdout ----\nthrough std::cout\nthrough printf\n";
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    // The rows with in_process_default start from a program that does not isolate by itself, so
    // isolation there can come from nothing but the option or variable under test. The rows
    // without it keep the fixture's own default, which is isolation.
    environment variables;
    // The expected mode. The rows fix the precedence: `--force-run-in-process` wins over both the
    // program's default and `--isolate`, and HARNESS_ISOLATE=1 has no effect when `-Z` is absent.
    bool isolated;
  } cases[] = {
      {"the program's default", {}, {}, true},
      {"the harness's default", {}, in_process_default, false},
      {"--isolate", {z, "--isolate"}, with(in_process_default, development), true},
      {"HARNESS_ISOLATE",
       {z},
       with(in_process_default, with(development, {{"HARNESS_ISOLATE", "1"}})),
       true},
      {"HARNESS_ISOLATE=0",
       {z},
       with(in_process_default, with(development, {{"HARNESS_ISOLATE", "0"}})),
       false},
      {"HARNESS_ISOLATE without -Z",
       {},
       with(in_process_default, {{"HARNESS_ISOLATE", "1"}}),
       false},
      {"--force-run-in-process over the program",
       {z, "--force-run-in-process"},
       development,
       false},
      {"--force-run-in-process over --isolate",
       {z, "--isolate", "--force-run-in-process"},
       with(in_process_default, development),
       false},
  };
  // Collects every row that came out wrong, so a change of precedence shows all its effects in one
  // failure.
  std::string problems;
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // Added to each row so that exactly one test runs. That test passes, and `--show-output` is
    // what puts the output of a passing test into the report, where the next step looks for it.
    arguments.insert(arguments.end(), {one, "--show-output", "--exact", "prints_every_way"});
    const auto result = run("fixture_isolation", arguments, c.variables);
    // The header and both printed lines must stand together. In process the printf line is missing
    // from this block, so the search fails.
    const bool isolated = result.standard_output.find(captured_printf) != std::string::npos;
    // The status must be 0 in both modes, since the chosen test passes. Without this a child that
    // failed to start would look like a run in process.
    if (result.exit_status != 0 || isolated != c.isolated) {
      problems += c.name + ": expected " + (c.isolated ? "isolation" : "a run in process") +
                  ", status " + std::to_string(result.exit_status.value_or(-1)) + ":\n" +
                  result.standard_output + "\n";
    }
  }
  harness::check(problems.empty(), [&] { return problems; });
}

// Lets a test hang in process under a limit of one second and checks that the report is still
// completed in the right order.
HARNESS_TEST(hung_tests_are_killed_at_their_time_limit) {
  // The machine-readable report of a hang in process ends with the hung test as failed, then the
  // suite's failed line.
  const auto json =
      run("fixture_isolation", {z, "--format", "json", "passes", "waits_forever"},
          with(in_process_default, with(development, {{"HARNESS_TEST_TIMEOUT", "1"}})));
  const std::string hung_line =
      "{\"type\":\"test\",\"name\":\"waits_forever\",\"event\":\"failed\",\"stdout\":\"output "
      "before waiting\\n\",\"message\":\"the test ran over HARNESS_TEST_TIMEOUT (1 s) and the run "
      "was stopped\"}\n";
  // The text stops before the duration, which differs from run to run. The counts follow from the
  // fixture's eight tests: the filters select two, one passes and one hangs, and the other six are
  // filtered out.
  const std::string suite_start =
      "{\"type\":\"suite\",\"event\":\"failed\",\"passed\":1,\"failed\":1,\"ignored\":0,"
      "\"measured\":0,\"filtered_out\":6,\"exec_time\":";
  const std::size_t hung = json.standard_output.find(hung_line);
  // The suite line must begin right after the hung test's line, and the next newline after that
  // must be the last character, so nothing may follow the suite line. The test against npos comes
  // before the position is used in compare.
  harness::check(json.exit_status == 101 && hung != std::string::npos &&
                     json.standard_output.compare(hung + hung_line.size(), suite_start.size(),
                                                  suite_start) == 0 &&
                     json.standard_output.find('\n', hung + hung_line.size()) ==
                         json.standard_output.size() - 1,
                 [&] { return "unexpected JSON report:\n" + json.standard_output; });
}

HARNESS_TEST(log_file_of_an_isolated_run_has_every_cause) {
  const auto path = tests_support::process_temp_path("harness_blackbox_isolation_log.txt");
  std::filesystem::remove(path);
  // The limit must agree with the seconds named in the expected text below, 5 on Windows and 1
  // elsewhere. Running serially keeps the lines in the order listed there.
  const auto result = run("fixture_isolation", {"--logfile", path.string(), one},
                          {{"HARNESS_TEST_TIMEOUT", timeout_seconds}});
  harness::check(result.exit_status == 101, "a run with crashes exits with 101");
  std::stringstream content;
  {
    std::ifstream in(path);  // closed before the file is removed, as Windows requires
    content << in.rdbuf();
  }
  // The content is already in memory, so the file goes before the comparison and a mismatch leaves
  // nothing behind.
  std::filesystem::remove(path);
#if defined(_WIN32)
  // Wine ends a thread that overflows its stack without running any handler.
  const std::string stack_overflow_cause =
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr
          ? "the test's thread ended before the test did"
          : "terminated by exception 0xC00000FD (EXCEPTION_STACK_OVERFLOW)";
  // On Windows abort() ends the process with status 3, and std::terminate calls abort() by
  // default, so both tests get the same cause. A failed check has no cause after "failed", because
  // the test itself finished.
  const std::string expected =
      "failed: exited with status 3 before the test finished (as abort() does) aborts\n"
      "failed: exited with status 3 before the test finished (as abort() does) calls_terminate\n"
      "failed fails_a_check\n"
      "ok passes\n"
      "ok prints_every_way\n"
      "failed: " +
      stack_overflow_cause +
      " recurses_forever\n"
      "failed: terminated by exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION) segfaults\n"
      "failed: killed after running over HARNESS_TEST_TIMEOUT (5 s) waits_forever\n";
#else
  // std::terminate ends in abort(), hence SIGABRT for both of the first two tests. Endless
  // recursion runs off the stack and arrives as SIGSEGV, the same signal as a bad memory access.
  const std::string expected =
      "failed: terminated by signal 6 (SIGABRT) aborts\n"
      "failed: terminated by signal 6 (SIGABRT) calls_terminate\n"
      "failed fails_a_check\n"
      "ok passes\n"
      "ok prints_every_way\n"
      "failed: terminated by signal 11 (SIGSEGV) recurses_forever\n"
      "failed: terminated by signal 11 (SIGSEGV) segfaults\n"
      "failed: killed after running over HARNESS_TEST_TIMEOUT (1 s) waits_forever\n";
#endif
  // The whole file is compared, so a missing, extra or reordered line fails as well.
  harness::check(content.str() == expected,
                 [&] { return "unexpected log file: " + harness::quoted(content.str()); });
}
