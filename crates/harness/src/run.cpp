// The wiring of a run: arguments and environment become a plan, the plan chooses what happens, and
// everything the run says goes through the event fan-out. Decisions live in plan/, selection/,
// running/ and report/; this file only connects them.

#include "harness/run.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "capture/test_state.hpp"
#include "cli/usage.hpp"
#include "events/outcome_rules.hpp"
#include "failure/crash.hpp"
#include "failure/failure.hpp"
#include "plan/make_plan.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "report/channels.hpp"
#include "report/fan_out.hpp"
#include "report/runner_files.hpp"
#include "running/isolated.hpp"
#include "running/scheduler.hpp"
#include "selection/select.hpp"

namespace harness {

namespace impl {
namespace {

machine_facts facts_of_this_machine() {
  return machine_facts{
      .processors = platform::logical_processor_count(),
      .standard_output_is_console = platform::is_console(platform::stream::standard_output),
      .colours_show = platform::colour_sequences_work(),
      .fresh_seed =
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
  };
}

/// The one place where an error of the harness becomes its words on standard error and the
/// failure status.
int end_with(const harness_error& error) {
  switch (error.kind) {
    case error_kind::plain:
      (void)platform::write_all(platform::stream::standard_error, "error: " + error.message + "\n");
      break;
    case error_kind::main_thread:
      report_main_thread_failure(error.message);
      break;
  }
  return failure_exit_status;
}

int print_usage(const run_plan& plan) {
  return write_to_standard_output(usage_text(plan.program)) ? 0 : failure_exit_status;
}

int list_tests(std::span<const test_descriptor* const> tests, const run_plan& plan) {
  const std::vector<const test_descriptor*> listed =
      descriptors_of(select_tests(tests, plan.selection));
  std::vector<channel> console;
  console.push_back(console_channel(plan));
  fan_out out(std::move(console));
  return out.deliver(tests_listed{listed}) ? 0 : failure_exit_status;
}

int run_selected(std::span<const test_descriptor* const> tests, const run_plan& plan) {
  premature_exit_marker marker(plan.premature_exit_file);
  if (auto created = marker.create(); !created) {
    return end_with(created.error());
  }
  selection selected = select_tests(tests, plan.selection);
  if (plan.shuffle_seed) {
    shuffle_tests(selected.tests, *plan.shuffle_seed);
  }
  auto channels = open_channels(plan);
  if (!channels) {
    return end_with(channels.error());
  }
  fan_out out(std::move(*channels));

  const auto started = std::chrono::steady_clock::now();
  run_counts counts;
  platform::catch_interrupts();
  {
    // From the first line of the report on, a crash or an exit finishes every report.
    const crash_guard guard([&out](const test_crashed& crashed) { out.deliver_crash(crashed); });
    if (out.deliver(run_started{.test_count = selected.tests.size(),
                                .shuffle_seed = plan.shuffle_seed,
                                .filtered_out = selected.filtered_out})) {
      stream_routing routing;
      counts =
          run_schedule(selected.tests, plan, [&out](const event& e) { return out.deliver(e); });
    }
  }
  // A console that failed stopped the run, but the report files still get their end.
  if (counts.main_thread_failed ||
      !out.deliver(run_finished{
          .passed = counts.passed,
          .failed = counts.failed,
          .ignored = counts.ignored,
          .filtered_out = selected.filtered_out,
          .elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now() - started),
      })) {
    return failure_exit_status;
  }
  if (counts.interrupted_by != 0) {
    return end_with(harness_error{
        .kind = error_kind::plain,
        .message = "the run was interrupted by " + platform::interrupt_name(counts.interrupted_by),
    });
  }
  return counts.failed == 0 && !out.failed() ? 0 : failure_exit_status;
}

}  // namespace
}  // namespace impl

int run_tests(test_list list, int argc, const char* const* argv, const run_settings& settings) {
  using namespace impl;
  const std::span<const test_descriptor* const> tests(list.data(), list.size());
  platform::ignore_broken_pipes();
  const environment env = read_environment();
  configure_failure_reports(wants_backtraces(env));
  if (auto problem = table_problem(tests)) {
    return end_with(harness_error{.kind = error_kind::main_thread, .message = std::move(*problem)});
  }
  // A child of a run in isolation needs none of the machine's facts; gathering them (processor
  // quotas from the control groups) would be most of its start-up.
  const machine_facts facts = env.isolated_child ? machine_facts{} : facts_of_this_machine();
  const auto planned =
      make_plan(platform::command_line_arguments(argc, argv), env, settings, facts);
  if (!planned) {
    return end_with(planned.error());
  }
  const run_plan& plan = *planned;
  if (auto touched = touch_runner_file(plan.shard_status_file, "shard status file"); !touched) {
    return end_with(touched.error());
  }
  switch (plan.action) {
    case plan_action::help:
      return print_usage(plan);
    case plan_action::list:
      return list_tests(tests, plan);
    case plan_action::child:
      serve_as_child(tests, *plan.child, plan.test_stack_size);
    case plan_action::run:
      break;
  }
  if (plan.isolate) {
    // Here, before the run starts a thread: the fork server is a copy of this process.
    prepare_isolated_children(tests, plan.test_stack_size);
  }
  const int status = run_selected(tests, plan);
  end_isolated_children();
  if (platform::interrupting_signal() != 0) {
    // The reports are finished; tests interrupted in this process may still be running, so
    // nothing that waits for threads may run, and the program's main is not to go on either.
    platform::exit_now(failure_exit_status);
  }
  return status;
}

void run(test_list tests, int argc, const char* const* argv, const run_settings& settings) {
  if (run_tests(tests, argc, argv, settings) != 0) {
    std::exit(impl::failure_exit_status);
  }
}

}  // namespace harness
