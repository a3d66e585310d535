// The wiring of a run: arguments and environment become a plan, the plan chooses what happens, and
// everything the run says goes through the event fan-out. Decisions live in plan/, selection/,
// running/ and report/; this file only connects them.

#include "harness/run.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "capture/context.hpp"
#include "cli/usage.hpp"
#include "failure/crash.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "plan/make_plan.hpp"
#include "platform/platform.hpp"
#include "report/fan_out.hpp"
#include "running/isolated.hpp"
#include "running/scheduler.hpp"
#include "selection/select.hpp"

namespace harness {

namespace impl {
namespace {

constexpr int failure_status = 101;

machine_facts facts_of_this_machine() {
  return machine_facts{
      .processors = platform::logical_processor_count(),
      .standard_output_is_console = platform::is_console(platform::stream::standard_output),
      .colours_show = platform::colour_sequences_work(),
      .fresh_seed =
          static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()),
  };
}

int report_plan_failure(const plan_failure& failure) {
  if (failure.what == plan_failure::kind::rejected_command_line) {
    (void)platform::write_all(platform::stream::standard_error, "error: " + failure.message + "\n");
  } else {
    report_main_thread_failure(failure.message);
  }
  return failure_status;
}

int print_usage(const run_plan& plan) {
  return write_to_standard_output(usage_text(plan.program)) ? 0 : failure_status;
}

int list_tests(std::span<const test_descriptor* const> tests, const run_plan& plan) {
  const std::vector<const test_descriptor*> listed =
      descriptors_of(select_tests(tests, plan.selection));
  std::vector<channel> console;
  console.push_back(channel{.format = make_reporter(plan)});
  fan_out out(std::move(console));
  return out.deliver(tests_listed{listed}) ? 0 : failure_status;
}

/// The console report, and the log file when one is asked for; nothing after reporting a log file
/// that cannot be created.
std::optional<std::vector<channel>> open_channels(const run_plan& plan) {
  std::vector<channel> channels;
  channels.push_back(channel{.format = make_reporter(plan)});
  if (plan.logfile) {
    (void)platform::write_all(platform::stream::standard_error,
                              "warning: `--logfile` is deprecated");
    auto created = platform::create_file(*plan.logfile);
    if (const auto* error = std::get_if<platform::os_error>(&created)) {
      report_main_thread_failure("cannot create the log file " + harness::quoted(*plan.logfile) +
                                 ": " + error->message);
      return std::nullopt;
    }
    channels.push_back(channel{.format = logfile_reporter{},
                               .file = {std::get<std::FILE*>(created), file_closer{}},
                               .path = *plan.logfile});
  }
  if (plan.junit_file) {
    // A second channel: the console report stays as the plan's format makes it.
    auto created = platform::create_file(*plan.junit_file);
    if (const auto* error = std::get_if<platform::os_error>(&created)) {
      report_main_thread_failure("cannot create the JUnit report " +
                                 harness::quoted(*plan.junit_file) + ": " + error->message);
      return std::nullopt;
    }
    channels.push_back(channel{.format = junit_reporter{.plan = &plan},
                               .file = {std::get<std::FILE*>(created), file_closer{}},
                               .path = *plan.junit_file,
                               .what = "JUnit report"});
  }
  return channels;
}

/// Creates an empty file at `path` (Bazel's way for a program to acknowledge a protocol); false
/// after reporting why it cannot.
bool touch(const std::optional<std::string>& path, std::string_view what) {
  if (!path) {
    return true;
  }
  auto created = platform::create_file(*path);
  if (const auto* error = std::get_if<platform::os_error>(&created)) {
    report_main_thread_failure("cannot create the " + std::string(what) + " " +
                               harness::quoted(*path) + ": " + error->message);
    return false;
  }
  std::fclose(std::get<std::FILE*>(created));
  return true;
}

/// Bazel's premature-exit file exists while the run does: a process that dies or exits from inside
/// a test leaves it behind, which tells Bazel that the report is incomplete.
struct premature_exit_marker {
  const std::optional<std::string>& path;
  ~premature_exit_marker() {
    if (path) {
      (void)platform::remove_file(*path);
    }
  }
};

int run_selected(std::span<const test_descriptor* const> tests, const run_plan& plan) {
  if (!touch(plan.premature_exit_file, "premature exit file")) {
    return failure_status;
  }
  const premature_exit_marker marker{plan.premature_exit_file};
  selection selected = select_tests(tests, plan.selection);
  if (plan.shuffle_seed) {
    shuffle_tests(selected.tests, *plan.shuffle_seed);
  }
  auto channels = open_channels(plan);
  if (!channels) {
    return failure_status;
  }
  fan_out out(std::move(*channels));

  const auto started = std::chrono::steady_clock::now();
  if (!out.deliver(
          run_started{.test_count = selected.tests.size(), .shuffle_seed = plan.shuffle_seed})) {
    return failure_status;
  }
  run_counts counts;
  {
    stream_routing routing;
    std::optional<crash_guard> guard;
    if (plan.capture) {
      guard.emplace([&out](const test_crashed& crashed) { out.deliver_crash(crashed); });
    }
    counts = run_schedule(selected.tests, plan, [&out](const event& e) { return out.deliver(e); });
  }
  if (counts.main_thread_failed ||
      !out.deliver(run_finished{
          .passed = counts.passed,
          .failed = counts.failed,
          .ignored = counts.ignored,
          .filtered_out = selected.filtered_out,
          .elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now() - started),
      })) {
    return failure_status;
  }
  return counts.failed == 0 && !out.failed() ? 0 : failure_status;
}

}  // namespace
}  // namespace impl

int run_tests(std::span<const test_descriptor* const> tests, int argc, const char* const* argv,
              const run_settings& settings) {
  using namespace impl;
  platform::ignore_broken_pipes();
  const environment env = read_environment();
  configure_failure_reports(wants_backtraces(env));
  if (const auto problem = table_problem(tests)) {
    report_main_thread_failure(*problem);
    return failure_status;
  }
  // A child of a run in isolation needs none of the machine's facts; gathering them (processor
  // quotas from the control groups) would be most of its start-up.
  const machine_facts facts = env.isolated_child ? machine_facts{} : facts_of_this_machine();
  const auto planned =
      make_plan(platform::command_line_arguments(argc, argv), env, settings, facts);
  if (const auto* failure = std::get_if<plan_failure>(&planned)) {
    return report_plan_failure(*failure);
  }
  const run_plan& plan = std::get<run_plan>(planned);
  if (!touch(plan.shard_status_file, "shard status file")) {
    return failure_status;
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
  return run_selected(tests, plan);
}

void run(std::span<const test_descriptor* const> tests, int argc, const char* const* argv,
         const run_settings& settings) {
  if (run_tests(tests, argc, argv, settings) != 0) {
    std::exit(impl::failure_status);
  }
}

}  // namespace harness
