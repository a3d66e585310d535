#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "plan/child_protocol.hpp"
#include "plan/time_limits.hpp"

namespace harness::impl {

/// One of `total` parts of a selection, counted from 0.
struct test_shard {
  std::size_t index = 0;
  std::size_t total = 1;
};

/// Which tests a run covers (see select_tests).
struct selection_rules {
  std::vector<std::string> filters{};
  std::vector<std::string> skip{};
  bool exact = false;
  ignored_tests ignored = ignored_tests::skip;
  bool exclude_should_fail = false;
  /// --bench without --test: every selected test is reported as ignored and none runs.
  bool report_all_ignored = false;
  /// Only this shard's part of the selection runs; the rest counts as filtered out.
  std::optional<test_shard> shard{};
};

/// The stack of a test's thread unless HARNESS_TEST_STACK_SIZE asks for another: Linux's usual
/// limit for a main thread, and four to eight times a Windows thread's usual reservation.
inline constexpr std::size_t default_test_stack_size = std::size_t{8} << 20;

/// Captured output kept per test unless HARNESS_OUTPUT_LIMIT says otherwise: far more than any
/// report is read for, far less than a test printing without end would cost.
inline constexpr std::size_t default_output_limit = std::size_t{16} << 20;

/// `child`: this process was started by a run in isolation to run one test (see
/// child_protocol.hpp).
enum class plan_action : unsigned char { run, list, help, child };

/// Everything a run does, decided once from the command line, the environment and the program's
/// settings. Nothing after the plan reads options or environment variables.
struct run_plan {
  plan_action action = plan_action::run;
  /// The program path as the usage line shows it ("..." without one).
  std::string program = "...";
  selection_rules selection{};
  /// Present when the tests start in the order this seed gives.
  std::optional<std::uint64_t> shuffle_seed{};
  /// Tests run at the same time.
  std::size_t threads = 1;
  bool capture = true;
  bool fail_fast = false;
  report_format format = report_format::pretty;
  bool colour = false;
  bool show_output = false;
  bool report_time = false;
  bool ensure_time = false;
  time_limits limits = default_time_limits();
  /// With several test threads, a test running this long is reported once as long-running.
  std::chrono::milliseconds long_running_after = std::chrono::seconds(60);
  /// The deprecated --logfile.
  std::optional<std::string> logfile{};
  /// A JUnit report of the run also goes here (XML_OUTPUT_FILE).
  std::optional<std::string> junit_file{};
  /// Touched to tell the test runner that sharding is understood (TEST_SHARD_STATUS_FILE).
  std::optional<std::string> shard_status_file{};
  /// Present from the start to the normal end of a run (TEST_PREMATURE_EXIT_FILE).
  std::optional<std::string> premature_exit_file{};
  /// Each test runs in a child process of its own, so that a crash or a hang fails only that test.
  bool isolate = false;
  /// A test running this long is killed (in isolation) or ends the run (in process).
  std::optional<std::chrono::seconds> test_timeout{};
  /// Bytes of a test's captured output kept whole; of a longer one, the first and the last half
  /// of this (HARNESS_OUTPUT_LIMIT).
  std::size_t output_limit = default_output_limit;
  /// Bytes of stack of each test's thread (HARNESS_TEST_STACK_SIZE).
  std::size_t test_stack_size = default_test_stack_size;
  /// A failed test runs again up to this many more times (HARNESS_RETRIES); 0 runs it once.
  std::size_t retries = 0;
  /// Tests run one after another on `threads` long-lived threads instead of a thread each
  /// (HARNESS_REUSE_THREADS or run_settings::reuse_threads).
  bool reuse_threads = false;
  /// The test this process runs for its parent (with plan_action::child).
  std::optional<child_role> child{};
};

}  // namespace harness::impl
