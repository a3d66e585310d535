#include "running/isolated.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
#include <variant>

#include "capture/test_state.hpp"
#include "events/outcome_rules.hpp"
#include "events/verdict.hpp"
#include "failure/crash.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/death.hpp"
#include "running/execute.hpp"

namespace harness::impl {

namespace {

using clock = std::chrono::steady_clock;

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

/// Children that ran at the same time may each have written the run's one-time note; the first
/// to report keeps it and the others lose theirs (the first such line of their output), so that
/// the run writes it once, as a run in process does.
void keep_one_backtrace_note(std::string& output) {
  if (take_backtrace_note()) {
    return;
  }
  const std::string_view note = backtrace_note_line();
  if (const std::size_t at = output.find(note); at != std::string::npos) {
    output.erase(at, note.size());
  }
}

/// The test a child runs, and where its record goes.
struct child_test {
  const test_descriptor* test = nullptr;
  const child_role* role = nullptr;
  std::uint64_t channel = 0;
};

/// Sends the record on the result channel and ends the process. Threads the test left running,
/// static destructors and whatever the program's main does after the run belong to no test: the
/// process ends here. A record that could not be sent (the test closed its channel) makes the
/// parent report how the child ended.
[[noreturn]] void send_record_and_end(const child_test& running, const test_record& record) {
  const bool note_written = running.role->backtrace_note_pending && !backtrace_note_pending();
  std::fflush(stdout);
  std::fflush(stderr);
  const auto unsent = platform::write_result_channel(
      running.channel, encode_child_result(record, note_written, running.role->token));
  platform::exit_now(unsent ? failure_exit_status : 0);
}

void run_child_test(void* argument) noexcept {
  const auto& running = *static_cast<const child_test*>(argument);
  platform::set_current_thread_name(running.test->name);
  // The test's own thread sends its record and ends the process, instead of waking the main
  // thread to do it: the main thread is left waiting for a thread that ends without returning.
  send_record_and_end(running, run_test(new_test_context(*running.test, false)));
}

/// What a child forked by the fork server serves: the run's tests as they were when it started.
std::span<const test_descriptor* const> served_tests;
std::size_t served_stack_size = 0;

void serve_forked_child(std::string_view role_entry) noexcept {
  const std::size_t value = role_entry.find('=');
  const auto role = value == std::string_view::npos
                        ? std::nullopt
                        : parse_child_role(role_entry.substr(value + 1));
  if (!role) {
    report_main_thread_failure("the fork server was sent no role a child can serve");
    platform::exit_now(failure_exit_status);
  }
  serve_as_child(served_tests, *role, served_stack_size);
}

}  // namespace

void prepare_isolated_children(std::span<const test_descriptor* const> tests,
                               std::size_t stack_size) {
  served_tests = tests;
  served_stack_size = stack_size;
  // What every forked child would do first, done once here, where the server and so every child
  // inherits it: the exit handlers registered (they do nothing without a guard), and the streams'
  // flush run once, which binds the calls it makes and leaves no byte of this process's in a
  // stream of its own for every child to write again.
  register_exit_handlers();
  for (std::ostream* stream : {&std::cout, &std::cerr}) {
    // A stream that cannot be flushed is left as it was: the flush is the harness's, not the
    // program's.
    const std::ios::iostate state = stream->rdstate();
    try {
      stream->flush();
    } catch (...) {
    }
    if (stream->rdstate() != state) {
      try {
        stream->clear(state);  // which throws only for a state that would have thrown before
      } catch (...) {
      }
    }
  }
  (void)platform::start_fork_server(serve_forked_child);
}

void end_isolated_children() {
  platform::stop_fork_server();
}

std::uint64_t new_child_token() {
  static const std::uint64_t seed = [] {
    std::random_device entropy;
    return (std::uint64_t{entropy()} << 32) ^ entropy();
  }();
  static std::atomic<std::uint64_t> count{0};
  return seed ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15u);
}

test_record run_isolated(const test_descriptor& test, bool capture, const isolation_limit& limit,
                         std::size_t output_limit) {
  const std::uint64_t token = new_child_token();
  // The child's output is kept as a test's output in process is: within the limit.
  captured_output output(output_limit);
  const platform::child_request request{
      .environment = {},
      .channel_entry =
          [&test, token, note_pending = backtrace_note_pending()](std::uint64_t channel) {
            return child_role_entry({.result_channel = channel,
                                     .backtrace_note_pending = note_pending,
                                     .token = token,
                                     .test = std::string(test.name)});
          },
      .capture_output = capture,
      .output_sink = [&output](std::string_view bytes) { output.append(bytes); },
      .deadline = limit.deadline,
      .may_fork = true,
  };
  const auto started = clock::now();
  platform::child_end end = platform::run_child(request);
  const auto elapsed = clock::now() - started;

  // The record counts only from a child that ended as it does after sending one: a child that
  // died by a signal or exited early did not finish its test, whatever its channel holds.
  const bool ended_normally = end.ended == platform::child_end::how::exited && end.code == 0;
  auto sent = ended_normally ? decode_child_result(end.result, test, token) : std::nullopt;
  std::string kept_output = capture ? output.take() : std::string();
  test_record record;
  if (sent) {
    record = std::move(sent->record);
    if (sent->backtrace_note_written && capture) {
      keep_one_backtrace_note(kept_output);
    } else if (sent->backtrace_note_written) {
      set_backtrace_note_pending(false);
    }
  } else {
    record = record_of_lost_child(test, end, limit, elapsed);
  }
  record.output = std::move(kept_output);
  add_harness_note(record, capture);
  return record;
}

void serve_as_child(std::span<const test_descriptor* const> tests, const child_role& role,
                    std::size_t stack_size) {
  const std::uint64_t channel = platform::take_result_channel(role.result_channel, child_variable);
  const auto found = std::find_if(tests.begin(), tests.end(), [&](const test_descriptor* test) {
    return test->name == role.test;
  });
  if (found == tests.end()) {
    report_main_thread_failure("no test is named " + role.test);
    platform::exit_now(failure_exit_status);
  }
  const test_descriptor& test = **found;
  if (role.death_check != 0) {
    serve_death_check(test, role, channel, stack_size);
  }
  platform::unbuffer_c_standard_output();
  set_backtrace_note_pending(role.backtrace_note_pending);

  // Everything goes straight to standard output and error, which are the parent's pipe: the order
  // of std::cout, printf and write(2) is kept. A crash adds its line there too.
  stream_routing routing;
  crash_guard guard{crash_listener()};
  // On a thread of its own, as in process; and a thread that ends without returning (ended by the
  // test itself, or by a stack overflow where the system finds no room for a handler) still leaves
  // this one to say so.
  child_test running{.test = &test, .role = &role, .channel = channel};
  auto started = platform::test_thread::start(stack_size, run_child_test, &running);
  if (auto* runner = std::get_if<platform::test_thread>(&started)) {
    runner->join();
    send_record_and_end(running, judge(test, {.ended = body_end::how::thread_lost}, {}));
  }
  send_record_and_end(running, run_test(new_test_context(test, false)));
}

}  // namespace harness::impl
