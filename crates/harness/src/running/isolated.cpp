#include "running/isolated.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <variant>

#include "capture/context.hpp"
#include "failure/crash.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/child_record.hpp"
#include "running/execute.hpp"

namespace harness::impl {

namespace {

using clock = std::chrono::steady_clock;

constexpr std::string_view thread_lost_message = "the test's thread ended before the test did";

/// The record of a child that sent none: killed at its deadline, or dead of its own accord.
test_record record_of_lost_child(const test_descriptor& test, const platform::child_end& end,
                                 const isolation_limit& limit, clock::duration elapsed) {
  test_record record;
  record.test = &test;
  record.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
  if (end.ended == platform::child_end::how::killed) {
    record.result = outcome::time_limit_failed;
    record.failure = failure_kind::timeout;
    record.message = limit.reason;
  } else {
    record.result = outcome::failed;
    record.failure = failure_kind::crash;
    record.message = platform::describe_child_end(end);
  }
  record.failure_message = record.message;
  return record;
}

/// The test a child runs, and its record once it has run.
struct child_test {
  const test_descriptor* test = nullptr;
  std::optional<test_record> finished{};
};

void run_child_test(void* argument) noexcept {
  auto& running = *static_cast<child_test*>(argument);
  platform::set_current_thread_name(running.test->name);
  running.finished = run_test(new_test_context(*running.test, false));
}

}  // namespace

test_record run_isolated(const test_descriptor& test, bool capture, const isolation_limit& limit,
                         std::size_t output_limit) {
  // The child's output is kept as a test's output in process is: within the limit.
  captured_output output(output_limit);
  // Children that start at the same moment may each write the one-time note; sequential runs
  // write it exactly once, as a run in process does.
  const platform::child_request request{
      .environment = {},
      .result_variable = std::string(child_variable),
      .result_variable_suffix = child_role_suffix(backtrace_note_pending(), test.name),
      .capture_output = capture,
      .output_sink = [&output](std::string_view bytes) { output.append(bytes); },
      .deadline = limit.deadline,
  };
  const auto started = clock::now();
  platform::child_end end = platform::run_child(request);
  const auto elapsed = clock::now() - started;

  test_record record;
  if (auto sent = decode_child_result(end.result, test)) {
    record = std::move(sent->record);
    if (sent->backtrace_note_written) {
      set_backtrace_note_pending(false);
    }
  } else {
    record = record_of_lost_child(test, end, limit, elapsed);
  }
  record.output = capture ? output.take() : std::string();
  add_harness_note(record, capture);
  return record;
}

void serve_as_child(std::span<const test_descriptor* const> tests, const child_role& role,
                    std::size_t stack_size) {
  platform::keep_result_channel_private(role.result_channel);
  const auto found = std::find_if(tests.begin(), tests.end(), [&](const test_descriptor* test) {
    return test->name == role.test;
  });
  if (found == tests.end()) {
    report_main_thread_failure("no test is named " + role.test);
    platform::exit_now(101);
  }
  const test_descriptor& test = **found;
  platform::unbuffer_c_standard_output();
  set_backtrace_note_pending(role.backtrace_note_pending);

  std::optional<test_record> finished;
  {
    // Everything goes straight to standard output and error, which are the parent's pipe: the
    // order of std::cout, printf and write(2) is kept. A crash adds its line there too.
    stream_routing routing;
    crash_guard guard{crash_listener()};
    // On a thread of its own, as in process; and a thread that ends without returning (ended by
    // the test itself, or by a stack overflow where the system finds no room for a handler) still
    // leaves this one to say so.
    child_test running{.test = &test, .finished = {}};
    auto started = platform::test_thread::start(stack_size, run_child_test, &running);
    if (auto* runner = std::get_if<platform::test_thread>(&started)) {
      runner->join();
    } else {
      running.finished = run_test(new_test_context(test, false));
    }
    finished = std::move(running.finished);
  }
  test_record record = finished ? std::move(*finished)
                                : test_record{.test = &test,
                                              .result = outcome::failed,
                                              .message = std::string(thread_lost_message),
                                              .failure = failure_kind::crash,
                                              .failure_message = std::string(thread_lost_message)};
  const bool note_written = role.backtrace_note_pending && !backtrace_note_pending();
  std::fflush(stdout);
  std::fflush(stderr);
  (void)platform::write_result_channel(role.result_channel,
                                       encode_child_result(record, note_written));
  // Threads the test left running, static destructors and whatever the program's main does after
  // the run belong to no test: the process ends here.
  platform::exit_now(0);
}

}  // namespace harness::impl
