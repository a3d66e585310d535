// Runs of logging_tests at the same time on one machine share one scratch tree in the temporary
// directory; the scratch root's lock makes them take turns instead of clearing each other's
// directories. Each run gets a temporary directory of this suite's choosing, so that these tests
// never wait for, or disturb, runs outside them.

#include <chrono>
#include <string>
#include <thread>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

/// What one run of logging_tests leaves in the scratch root (one directory per test).
void check_scratch_tree(const fs::path& root, std::string_view context) {
  check_files(root / "creates_file", {{"brenvok.log", "hello from test\n"}}, context);
  check_files(root / "appends_lines", {{"brenvok.log", "line one\nline two\n"}}, context);
  check_files(root / "rotation_triggers",
              {{"brenvok.log", "trigger rotation\n"}, {archive(1), std::string(64, 'x')}}, context);
  check_files(root / "max_files_limit",
              {{"brenvok.log", "new entry after full archives\n"},
               {archive(1), std::string(16, 'x')},
               {archive(2), "archive-1"}},
              context);
  check_files(root / "mirror_on", {{"brenvok.log", "console on\n"}}, context);
  check_files(root / "mirror_off", {{"brenvok.log", "console off\n"}}, context);
}

void check_passed(const support::command_output& run, std::string_view context) {
  harness::check_eq(run.exit_status, 0,
                    std::string(context) + ": exit status, output:\n" + run.standard_output);
}

}  // namespace

// Measured before the lock: 10 to 21 failed runs in 120. Rounds enough that such a rate cannot
// pass unseen; a round costs two process starts, which are slow under Wine.
HARNESS_TEST(two_runs_of_logging_tests_at_once_both_pass_every_time) {
#if defined(_WIN32)
  constexpr int rounds = 15;
#else
  constexpr int rounds = 60;
#endif
  const fs::path temp = fresh_dir("simultaneous_runs");
  harness::unwrap(support::create_directories(temp));
  for (int round = 1; round <= rounds; ++round) {
    tests_support::child_process first = start_sibling("logging_tests", {}, temp);
    tests_support::child_process second = start_sibling("logging_tests", {}, temp);
    const auto first_run = finish(first);
    const auto second_run = finish(second);
    check_passed(first_run, "round " + std::to_string(round) + ", first run");
    check_passed(second_run, "round " + std::to_string(round) + ", second run");
  }
  check_scratch_tree(temp / "brenvok_logging_tests", "after the last round");
}

namespace {

/// The root that a scratch_root_holder holds and its process id, from its lines "holding ROOT"
/// and "process PID".
struct held_root {
  fs::path root;
  std::string pid;
};

held_root take_root(tests_support::child_process& holder) {
  const auto held = tests_support::read_line(holder);
  harness::check(held && held->rfind("holding ", 0) == 0,
                 "the holder did not take the root: " + held.value_or("(no output)"));
  const auto process = tests_support::read_line(holder);
  harness::check(process && process->rfind("process ", 0) == 0,
                 "the holder did not say its process id: " + process.value_or("(no output)"));
  return held_root{.root = fs::path(held->substr(8)), .pid = process->substr(8)};
}

/// What a run says while it waits for the holder of `held`.
std::string waiting_line(const held_root& held) {
  return "waiting for another run to release " + (held.root / ".scratch.lock").string() +
         " (process " + held.pid + ")";
}

}  // namespace

// logging_tests must not finish while another process holds its scratch root, says so once on
// standard error (naming the file and the holder), and finishes, passing, once the holder lets go.
HARNESS_TEST(a_run_waits_while_another_process_holds_its_scratch_root) {
  const fs::path temp = fresh_dir("held_root");
  harness::unwrap(support::create_directories(temp));
  tests_support::child_process holder =
      start_sibling("scratch_root_holder", {"brenvok_logging_tests"}, temp);
  const held_root held = take_root(holder);

  // The timeout only keeps a run that waits for ever from hanging this test.
  tests_support::child_process run =
      start_sibling("logging_tests", {}, temp, {{"HARNESS_TEST_TIMEOUT", "300"}});
  // The run's output up to its word that it waits; all of it if it never says so.
  std::string before_wait;
  bool said_it_waits = false;
  while (const auto line = tests_support::read_line(run)) {
    if (*line == waiting_line(held)) {
      said_it_waits = true;
      break;
    }
    before_wait += *line + "\n";
  }
  const bool ended_while_held = !tests_support::still_running(run);

  const auto holder_end = finish(holder);  // lets go of the root
  const auto run_end = finish(run);
  harness::check(said_it_waits, "logging_tests did not say `" + waiting_line(held) +
                                    "`; its output:\n" + before_wait + run_end.standard_output);
  harness::check(!ended_while_held,
                 "logging_tests ended while another process held its scratch root; its output:\n" +
                     before_wait + run_end.standard_output);
  check_passed(holder_end, "the holder");
  check_passed(run_end, "logging_tests after the holder let go");
  check_scratch_tree(temp / "brenvok_logging_tests", "after the held run");
}

// HARNESS_TEST_TIMEOUT ends the wait before it ends the run: the test fails and says why.
HARNESS_TEST(a_run_gives_up_waiting_for_the_scratch_root_at_its_timeout) {
  const fs::path temp = fresh_dir("held_root_timeout");
  harness::unwrap(support::create_directories(temp));
  tests_support::child_process holder =
      start_sibling("scratch_root_holder", {"brenvok_logging_tests"}, temp);
  const held_root held = take_root(holder);

  tests_support::child_process run =
      start_sibling("logging_tests", {"--exact", "write_log_line_creates_file_and_appends_content"},
                    temp, {{"HARNESS_TEST_TIMEOUT", "3"}});
  const auto run_end = finish(run);  // while the root is held
  check_passed(finish(holder), "the holder");
  const std::string given_up = "before HARNESS_TEST_TIMEOUT, " + waiting_line(held);
  harness::check(run_end.exit_status == 101 &&
                     run_end.standard_output.find(
                         "test write_log_line_creates_file_and_appends_content ... FAILED") !=
                         std::string::npos &&
                     run_end.standard_output.find(given_up) != std::string::npos,
                 "expected a failed test that gave up waiting (`" + given_up + "`), status " +
                     std::to_string(run_end.exit_status) + ", output:\n" + run_end.standard_output);
}

// The system releases the lock of a process that dies: a crashed run does not block the next.
HARNESS_TEST(a_crashed_holder_leaves_the_scratch_root_free) {
  const fs::path temp = fresh_dir("crashed_holder");
  harness::unwrap(support::create_directories(temp));
  tests_support::child_process holder =
      start_sibling("scratch_root_holder", {"brenvok_logging_tests", "abort"}, temp);
  const auto held = tests_support::read_line(holder);
  harness::check(held && held->rfind("holding ", 0) == 0,
                 "the holder did not take the root: " + held.value_or("(no output)"));
  const auto crashed = finish(holder);
  harness::check(crashed.exit_status != 0, "the holder should have died by std::abort");

  tests_support::child_process run = start_sibling("logging_tests", {}, temp);
  check_passed(finish(run), "logging_tests after a crashed holder");
  check_scratch_tree(temp / "brenvok_logging_tests", "after the crashed holder");
}

}  // namespace log_writer_suite
