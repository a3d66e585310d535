#include "harness/run.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "capture/context.hpp"
#include "cli/options.hpp"
#include "cli/shuffle_environment.hpp"
#include "failure/crash.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "report/json_listing.hpp"
#include "report/listing.hpp"
#include "report/logfile.hpp"
#include "report/reporter.hpp"
#include "running/scheduler.hpp"
#include "running/time_limits.hpp"
#include "selection/select.hpp"

namespace harness {

namespace impl {
namespace {

constexpr int failure_status = 101;

bool is_set(const std::optional<std::string>& variable) {
  return variable.has_value() && *variable != "0";
}

std::string debug_form(const platform::os_error& error) {
  return "io_error { code: " + std::to_string(error.code) +
         ", message: " + harness::quoted(error.message) + " }";
}

/// Writes to standard output; a failure there ends the run with the report error.
bool write_report(std::string_view text) {
  if (const auto error = platform::write_all(platform::stream::standard_output, text)) {
    (void)platform::write_all(platform::stream::standard_error,
                              "error: io error when listing tests: " + debug_form(*error) + "\n");
    return false;
  }
  return true;
}

/// A table must be sorted by name without duplicates: reports and filters rely on it.
std::optional<std::string> table_problem(std::span<const test_descriptor* const> tests) {
  for (std::size_t i = 1; i < tests.size(); ++i) {
    if (tests[i - 1]->name == tests[i]->name) {
      return "duplicate test name `" + std::string(tests[i]->name) + "`";
    }
    if (tests[i - 1]->name > tests[i]->name) {
      return "the test table is not in ascending order of names: `" +
             std::string(tests[i - 1]->name) + "` comes before `" + std::string(tests[i]->name) +
             "`";
    }
  }
  return std::nullopt;
}

/// --test-threads, else HARNESS_TEST_THREADS, else the processor count, else 1; nullopt after
/// reporting an invalid variable.
std::optional<std::size_t> thread_count(const options& opts, const environment& env) {
  if (opts.test_threads) {
    return *opts.test_threads;
  }
  if (env.test_threads) {
    const auto parsed = parse_decimal(*env.test_threads);
    const auto* value = std::get_if<std::uint64_t>(&parsed);
    if (value == nullptr || *value == 0) {
      report_main_thread_failure("HARNESS_TEST_THREADS is `" + *env.test_threads +
                                 "`, should be a positive integer.");
      return std::nullopt;
    }
    return static_cast<std::size_t>(*value);
  }
  return std::max<std::size_t>(platform::logical_processor_count(), 1);
}

bool use_color(color_mode mode, bool capture) {
  switch (mode) {
    case color_mode::always:
      (void)platform::enable_console_colors();  // where it fails, the codes go out all the same
      return true;
    case color_mode::never:
      return false;
    case color_mode::automatic:
      break;
  }
  return capture && platform::is_console(platform::stream::standard_output) &&
         platform::enable_console_colors();
}

std::vector<const test_descriptor*> descriptors_of(const selection& selected) {
  std::vector<const test_descriptor*> tests;
  tests.reserve(selected.tests.size());
  for (const planned_test& planned : selected.tests) {
    tests.push_back(planned.test);
  }
  return tests;
}

int list_tests(const selection& selected, const options& opts) {
  const std::string text = opts.effective_format() == report_format::json
                               ? json_listing_text(descriptors_of(selected))
                               : listing_text(selected);
  return write_report(text) ? 0 : failure_status;
}

/// The per-kind time limits, read only when a timing option asks for them; nullopt after
/// reporting a malformed variable.
std::optional<std::array<time_limit, 4>> time_limits_for(const options& opts,
                                                         const environment& env) {
  if (!opts.report_time && !opts.ensure_time) {
    return std::array<time_limit, 4>{};
  }
  auto parsed = time_limits_from(env);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    report_main_thread_failure(*problem);
    return std::nullopt;
  }
  return std::get<std::array<time_limit, 4>>(parsed);
}

/// Opens the --logfile file when one is asked for; false after reporting that it cannot be made.
bool open_requested_logfile(const options& opts, std::optional<logfile>& log) {
  if (!opts.logfile) {
    return true;
  }
  (void)platform::write_all(platform::stream::standard_error, "warning: `--logfile` is deprecated");
  auto opened = open_logfile(*opts.logfile);
  if (const auto* error = std::get_if<logfile_error>(&opened)) {
    report_main_thread_failure("cannot create the log file " + harness::quoted(*opts.logfile) +
                               ": " + error->message);
    return false;
  }
  log.emplace(std::move(std::get<logfile>(opened)));
  return true;
}

int run_selected(const selection& selected, const options& opts, const environment& env,
                 const run_settings& settings) {
  const auto threads = thread_count(opts, env);
  if (!threads) {
    return failure_status;
  }
  const auto limits = time_limits_for(opts, env);
  if (!limits) {
    return failure_status;
  }
  std::optional<logfile> log;
  if (!open_requested_logfile(opts, log)) {
    return failure_status;
  }

  const bool capture = !opts.no_capture && !is_set(env.nocapture);
  report_settings report{};
  report.color = use_color(opts.color, capture);
  report.show_output = opts.show_output;
  report.test_threads = *threads;
  report.report_time = opts.report_time;
  report.time_limits = *limits;
  report.long_running_after = settings.long_running_warning_after;
  reporter out = make_reporter(opts.effective_format(), report);

  bool output_failed = false;
  const event_sink emit = [&](const event& e) {
    std::string text;
    impl::report(out, e, text);
    if (!text.empty() && !write_report(text)) {
      output_failed = true;
      return false;
    }
    if (log) {
      if (const auto* finished = std::get_if<test_finished>(&e)) {
        log->append(finished->record);
      }
    }
    return true;
  };

  const auto started = std::chrono::steady_clock::now();
  if (!emit(run_started{selected.tests.size(), opts.shuffle_seed})) {
    return failure_status;
  }
  schedule_settings schedule{};
  schedule.threads = *threads;
  schedule.capture = capture;
  schedule.fail_fast = opts.fail_fast;
  schedule.ensure_time = opts.ensure_time;
  schedule.time_limits = *limits;
  schedule.long_running_after = settings.long_running_warning_after;

  run_counts counts;
  {
    stream_routing routing;
    std::optional<crash_guard> guard;
    if (capture) {
      // The console formats need nothing from the crash hook, which then allocates nothing.
      guard.emplace(
          completes_after_crash(out)
              ? crash_completion([&out](const test_descriptor& crashed, const std::string& output) {
                  return crash_completion_text(out, crashed, output);
                })
              : crash_completion());
    }
    counts = run_schedule(selected.tests, schedule, emit);
  }
  if (output_failed || counts.main_thread_failed) {
    return failure_status;
  }
  run_finished finished{};
  finished.passed = counts.passed;
  finished.failed = counts.failed;
  finished.ignored = counts.ignored;
  finished.filtered_out = selected.filtered_out;
  finished.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - started);
  if (!emit(finished)) {
    return failure_status;
  }
  return counts.failed == 0 ? 0 : failure_status;
}

}  // namespace
}  // namespace impl

int run_tests(std::span<const test_descriptor* const> tests, int argc, const char* const* argv,
              const run_settings& settings) {
  using namespace impl;
  const std::vector<std::string> arguments = platform::command_line_arguments(argc, argv);
  const std::string program = arguments.empty() ? "..." : arguments.front();
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1),
                                      arguments.end());
  platform::ignore_broken_pipes();
  const environment env = read_environment();
  configure_failure_reports(is_set(env.backtrace));

  if (const auto problem = table_problem(tests)) {
    report_main_thread_failure(*problem);
    return failure_status;
  }
  auto parsed = parse_command_line(rest, env);
  if (const auto* error = std::get_if<command_line_error>(&parsed)) {
    (void)platform::write_all(platform::stream::standard_error, "error: " + error->message + "\n");
    return failure_status;
  }
  auto shuffled = apply_shuffle_environment(std::get<options>(std::move(parsed)), env);
  if (const auto* problem = std::get_if<std::string>(&shuffled)) {
    report_main_thread_failure(*problem);
    return failure_status;
  }
  options& opts = std::get<options>(shuffled);
  if (opts.help) {
    return write_report(usage_text(program)) ? 0 : failure_status;
  }
  if (opts.shuffle && !opts.shuffle_seed) {
    opts.shuffle_seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }
  selection selected = select_tests(tests, opts);
  if (opts.list) {
    return list_tests(selected, opts);  // always in table order
  }
  if (opts.shuffle_seed) {
    shuffle_tests(selected.tests, *opts.shuffle_seed);
  }
  return run_selected(selected, opts, env, settings);
}

void run(std::span<const test_descriptor* const> tests, int argc, const char* const* argv,
         const run_settings& settings) {
  if (run_tests(tests, argc, argv, settings) != 0) {
    std::exit(impl::failure_status);
  }
}

}  // namespace harness
