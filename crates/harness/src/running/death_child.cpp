#include <cstdio>
#include <optional>
#include <variant>

#include "capture/test_state.hpp"
#include "events/outcome_rules.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/death.hpp"
#include "running/execute.hpp"

namespace harness::impl {

namespace {

/// The check this process is the child for; set before the test starts, never changed after.
struct death_child {
  std::uint64_t check = 0;
  std::uint64_t channel = 0;
  std::uint64_t token = 0;
};
std::optional<death_child> serving;

void run_child_test(void* test) noexcept {
  platform::set_current_thread_name(static_cast<const test_descriptor*>(test)->name);
  (void)run_test(new_test_context(*static_cast<const test_descriptor*>(test), false));
}

}  // namespace

death_turn death_turn_of(std::uint64_t index) noexcept {
  if (!serving || index > serving->check) {
    return death_turn::start_child;  // a check inside the callable is a check of its own
  }
  return index < serving->check ? death_turn::pass_by : death_turn::run_here;
}

void die_here(death_callable callable) {
  const death_child& child = *serving;
  std::fflush(stdout);
  platform::redirect_standard_error(child.channel);
  // The marker first: the parent then knows that what follows is the callable's.
  (void)platform::write_all(platform::stream::standard_error,
                            death_marker_line(death_marker::reached, child.token));
  platform::plain_crashes(child.channel, death_marker_line(death_marker::aborted, child.token));
  death_marker end = death_marker::returned;
  try {
    callable.invoke(callable.object);
  } catch (...) {
    end = death_marker::threw;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Through the channel itself: the callable may have closed standard error.
  (void)platform::write_result_channel(child.channel, death_marker_line(end, child.token));
  platform::exit_now(failure_exit_status);
}

void serve_death_check(const test_descriptor& test, const child_role& role, std::uint64_t channel,
                       std::size_t stack_size) {
  platform::remove_environment_variable(death_check_variable);
  serving = death_child{.check = role.death_check, .channel = channel, .token = role.token};
  platform::unbuffer_c_standard_output();
  // The parent writes the run's one-time note on backtraces; the child's output is only quoted.
  set_backtrace_note_pending(role.backtrace_note_pending);
  {
    // No crash guard: a crash or exit of the callable is to end this process as it would end any
    // other, for the parent to see. What the test writes before the check is the parent's to drop.
    stream_routing routing;
    auto started = platform::test_thread::start(stack_size, run_child_test,
                                                const_cast<void*>(static_cast<const void*>(&test)));
    if (auto* runner = std::get_if<platform::test_thread>(&started)) {
      runner->join();
    } else {
      (void)run_test(new_test_context(test, false));
    }
  }
  // The test ended without coming to the check: it failed before, or took another way this time.
  std::fflush(stdout);
  std::fflush(stderr);
  (void)platform::write_result_channel(channel,
                                       death_marker_line(death_marker::unreached, role.token));
  platform::exit_now(failure_exit_status);
}

}  // namespace harness::impl
