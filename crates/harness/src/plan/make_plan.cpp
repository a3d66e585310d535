#include "plan/make_plan.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>

#include "cli/number.hpp"
#include "cli/parse.hpp"
#include "plan/sharding.hpp"

namespace harness::impl {

namespace {

selection_rules selection_of(const options& opts) {
  return selection_rules{
      .filters = opts.filters,
      .skip = opts.skip,
      .exact = opts.exact,
      .ignored = opts.ignored,
      .exclude_should_fail = opts.exclude_should_fail,
      // Benchmarks run instead of tests unless --test asks for both; the harness has none.
      .report_all_ignored = opts.bench && !opts.test,
  };
}

/// HARNESS_SHUFFLE and HARNESS_SHUFFLE_SEED count only where gated options are allowed. The
/// seed variable shuffles with its seed unless --shuffle-seed gave one.
result<void> apply_shuffle_variables(options& opts, const environment& env) {
  if (switched_on(env.shuffle)) {
    opts.shuffle = true;
  }
  if (env.shuffle_seed && !opts.shuffle_seed) {
    const auto parsed = parse_decimal(*env.shuffle_seed);
    if (const auto* reason = std::get_if<number_error>(&parsed)) {
      return main_thread_error("HARNESS_SHUFFLE_SEED is `" + *env.shuffle_seed +
                               "`, should be a number (error: " + std::string(describe(*reason)) +
                               ")");
    }
    opts.shuffle_seed = std::get<std::uint64_t>(parsed);
    opts.shuffle = true;
  }
  return {};
}

/// --test-threads, else HARNESS_TEST_THREADS, else the processors the process may use, else 1.
result<std::size_t> thread_count(const options& opts, const environment& env,
                                 const machine_facts& facts) {
  if (opts.test_threads) {
    return *opts.test_threads;
  }
  if (env.test_threads) {
    const auto value = decimal_value(*env.test_threads);
    if (!value || *value == 0 || *value > static_cast<std::size_t>(-1)) {
      return main_thread_error("HARNESS_TEST_THREADS is `" + *env.test_threads +
                               "`, should be a positive integer.");
    }
    return static_cast<std::size_t>(*value);
  }
  return std::max<std::size_t>(facts.processors, 1);
}

/// HARNESS_TEST_TIMEOUT: whole seconds, more than 0.
result<std::optional<std::chrono::seconds>> test_timeout(const environment& env) {
  if (!env.test_timeout) {
    return std::optional<std::chrono::seconds>();
  }
  const auto value = decimal_value(*env.test_timeout);
  // A day is far past any reasonable test and keeps the deadline arithmetic clear of overflow.
  constexpr std::uint64_t longest = 24 * 60 * 60;
  if (!value || *value == 0 || *value > longest) {
    return main_thread_error("HARNESS_TEST_TIMEOUT is `" + *env.test_timeout +
                             "`, should be a positive integer of seconds (at most " +
                             std::to_string(longest) + ").");
  }
  return std::optional<std::chrono::seconds>(std::chrono::seconds(*value));
}

/// A size in bytes, or with a suffix K, M or G (binary multiples), from `smallest` to `largest`.
std::optional<std::uint64_t> size_setting(std::string_view text, std::uint64_t smallest,
                                          std::uint64_t largest) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = std::uint64_t{1} << 10;
        break;
      case 'M':
      case 'm':
        unit = std::uint64_t{1} << 20;
        break;
      case 'G':
      case 'g':
        unit = std::uint64_t{1} << 30;
        break;
      default:
        break;
    }
    if (unit != 1) {
      text.remove_suffix(1);
    }
  }
  const auto value = decimal_value(text);
  if (!value || *value > largest / unit || *value * unit < smallest) {
    return std::nullopt;
  }
  return *value * unit;
}

/// HARNESS_TEST_STACK_SIZE: 64K to 1G.
result<std::size_t> test_stack_size(const environment& env) {
  if (!env.test_stack_size) {
    return default_test_stack_size;
  }
  // Below 64 KiB the harness's own frames and a failure report may not fit; above 1 GiB is
  // surely a mistake, and every test thread of a run reserves that much address space.
  const auto size =
      size_setting(*env.test_stack_size, std::uint64_t{64} << 10, std::uint64_t{1} << 30);
  if (!size) {
    return main_thread_error("HARNESS_TEST_STACK_SIZE is `" + *env.test_stack_size +
                             "`, should be a size in bytes from 64K to 1G (a whole number, "
                             "optionally followed by K, M or G).");
  }
  return static_cast<std::size_t>(*size);
}

/// HARNESS_OUTPUT_LIMIT: 1K to 16G.
result<std::size_t> output_limit(const environment& env) {
  if (!env.output_limit) {
    return default_output_limit;
  }
  // Less than a kilobyte would leave out most failure reports; more than 16 GiB is no limit.
  const auto size =
      size_setting(*env.output_limit, std::uint64_t{1} << 10, std::uint64_t{16} << 30);
  if (!size || *size > static_cast<std::size_t>(-1)) {
    return main_thread_error("HARNESS_OUTPUT_LIMIT is `" + *env.output_limit +
                             "`, should be a size in bytes from 1K to 16G (a whole number, "
                             "optionally followed by K, M or G).");
  }
  return static_cast<std::size_t>(*size);
}

/// HARNESS_RETRIES: how many times more a failed test runs, 0 to 100.
result<std::size_t> retries(const environment& env) {
  if (!env.retries) {
    return std::size_t{0};
  }
  // More than a hundred tries hides a broken test rather than a flaky one.
  constexpr std::uint64_t most = 100;
  const auto value = decimal_value(*env.retries);
  if (!value || *value > most) {
    return main_thread_error("HARNESS_RETRIES is `" + *env.retries +
                             "`, should be a whole number of retries from 0 to " +
                             std::to_string(most) + ".");
  }
  return static_cast<std::size_t>(*value);
}

bool colour_wanted(colour_mode mode, bool capture, const machine_facts& facts) {
  switch (mode) {
    case colour_mode::always:
      return true;
    case colour_mode::never:
      return false;
    case colour_mode::automatic:
      break;
  }
  // Uncaptured output of tests would land between coloured words.
  return capture && facts.standard_output_is_console && facts.colours_show;
}

}  // namespace

result<run_plan> make_plan(const std::vector<std::string>& arguments, const environment& env,
                           const run_settings& settings, const machine_facts& facts) {
  if (env.isolated_child) {
    // Started by a run in isolation: nothing of the command line matters.
    auto role = parse_child_role(*env.isolated_child);
    if (!role) {
      return main_thread_error(std::string(child_variable) + " is `" + *env.isolated_child +
                               "`, which this harness did not write.");
    }
    if (env.death_check) {
      const auto check = decimal_value(*env.death_check);
      if (!check || *check == 0) {
        return main_thread_error(std::string(death_check_variable) + " is `" + *env.death_check +
                                 "`, which this harness did not write.");
      }
      role->death_check = *check;
    }
    run_plan plan;
    plan.action = plan_action::child;
    plan.program = arguments.empty() ? "..." : arguments.front();
    plan.child = std::move(role);
    // The child runs its test on a thread of the same size as the parent's would have been.
    HARNESS_ASSIGN_OR_RETURN(plan.test_stack_size, test_stack_size(env));
    return plan;
  }
  const std::vector<std::string> after_program(arguments.begin() + (arguments.empty() ? 0 : 1),
                                               arguments.end());
  HARNESS_ASSIGN_OR_RETURN(
      options opts,
      parse_command_line(after_program, {.development_build = env.bootstrap.has_value(),
                                         .gated_options_stable = settings.gated_options_stable}));

  run_plan plan;
  plan.program = arguments.empty() ? "..." : arguments.front();
  if (opts.help) {
    plan.action = plan_action::help;
    return plan;
  }
  if (opts.unstable_options || settings.gated_options_stable) {
    HARNESS_TRY(apply_shuffle_variables(opts, env));
    opts.isolate = opts.isolate || switched_on(env.isolate);
  }
  plan.selection = selection_of(opts);
  HARNESS_ASSIGN_OR_RETURN(plan.selection.shard, shard_from(env));
  plan.shard_status_file = env.shard_status_file;
  plan.format = opts.effective_format();
  if (opts.list) {
    plan.action = plan_action::list;  // always in table order; nothing of running matters
    return plan;
  }

  HARNESS_ASSIGN_OR_RETURN(plan.threads, thread_count(opts, env, facts));
  HARNESS_ASSIGN_OR_RETURN(plan.test_timeout, test_timeout(env));
  HARNESS_ASSIGN_OR_RETURN(plan.test_stack_size, test_stack_size(env));
  HARNESS_ASSIGN_OR_RETURN(plan.output_limit, output_limit(env));
  HARNESS_ASSIGN_OR_RETURN(plan.retries, retries(env));
  if (opts.report_time || opts.ensure_time) {
    HARNESS_ASSIGN_OR_RETURN(plan.limits, time_limits_from(env));
  }
  if (opts.shuffle) {
    plan.shuffle_seed = opts.shuffle_seed.value_or(facts.fresh_seed);
  }
  plan.capture = !opts.no_capture && !switched_on(env.nocapture);
  plan.fail_fast = opts.fail_fast;
  plan.colour = colour_wanted(opts.colour, plan.capture, facts);
  plan.show_output = opts.show_output;
  plan.report_time = opts.report_time;
  plan.ensure_time = opts.ensure_time;
  plan.long_running_after = settings.long_running_warning_after;
  plan.logfile = std::move(opts.logfile);
  plan.junit_file = env.xml_output_file;
  plan.premature_exit_file = env.premature_exit_file;
  // --force-run-in-process wins over the option, the variable and the program's default.
  plan.isolate = !opts.force_run_in_process && (opts.isolate || settings.isolate_tests);
  plan.reuse_threads = settings.reuse_threads || switched_on(env.reuse_threads);
  return plan;
}

}  // namespace harness::impl
