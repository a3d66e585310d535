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
    support::child_process first = start_sibling("logging_tests", {}, temp);
    support::child_process second = start_sibling("logging_tests", {}, temp);
    const auto first_run = harness::unwrap(support::finish_child(first));
    const auto second_run = harness::unwrap(support::finish_child(second));
    check_passed(first_run, "round " + std::to_string(round) + ", first run");
    check_passed(second_run, "round " + std::to_string(round) + ", second run");
  }
  check_scratch_tree(temp / "brenvok_logging_tests", "after the last round");
}

// The order of events shows the wait: logging_tests must not finish while another process holds
// its scratch root, and finishes (passing) once that process lets go.
HARNESS_TEST(a_run_waits_while_another_process_holds_its_scratch_root) {
  const fs::path temp = fresh_dir("held_root");
  harness::unwrap(support::create_directories(temp));
  support::child_process holder =
      start_sibling("scratch_root_holder", {"brenvok_logging_tests"}, temp);
  const auto held = support::read_line(holder);
  harness::check(held && held->rfind("holding ", 0) == 0,
                 "the holder did not take the root: " + held.value_or("(no output)"));

  support::child_process run = start_sibling("logging_tests", {}, temp);
  // Where the system shows who waits for a lock, go on only once the run is seen waiting (or has
  // ended): a run that does not wait then always fails the check below, however fast or slow it
  // starts. The bound only keeps a system that shows nothing useful from stalling the test.
  for (int look = 0; look < 2000; ++look) {
    const auto waiting = support::waiting_for_a_file_lock(run);
    if (!waiting || *waiting || !support::still_running(run)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool ended_while_held = !support::still_running(run);

  const auto holder_end = harness::unwrap(support::finish_child(holder));  // lets go of the root
  const auto run_end = harness::unwrap(support::finish_child(run));
  harness::check(!ended_while_held,
                 "logging_tests ended while another process held its scratch root; its output:\n" +
                     run_end.standard_output);
  check_passed(holder_end, "the holder");
  check_passed(run_end, "logging_tests after the holder let go");
  check_scratch_tree(temp / "brenvok_logging_tests", "after the held run");
}

// The system releases the lock of a process that dies: a crashed run does not block the next.
HARNESS_TEST(a_crashed_holder_leaves_the_scratch_root_free) {
  const fs::path temp = fresh_dir("crashed_holder");
  harness::unwrap(support::create_directories(temp));
  support::child_process holder =
      start_sibling("scratch_root_holder", {"brenvok_logging_tests", "abort"}, temp);
  const auto held = support::read_line(holder);
  harness::check(held && held->rfind("holding ", 0) == 0,
                 "the holder did not take the root: " + held.value_or("(no output)"));
  const auto crashed = harness::unwrap(support::finish_child(holder));
  harness::check(crashed.exit_status != 0, "the holder should have died by std::abort");

  support::child_process run = start_sibling("logging_tests", {}, temp);
  check_passed(harness::unwrap(support::finish_child(run)), "logging_tests after a crashed holder");
  check_scratch_tree(temp / "brenvok_logging_tests", "after the crashed holder");
}

}  // namespace log_writer_suite
