// The run plan: the one step that interprets the command line together with the environment and
// the program's settings.

#include <string>
#include <variant>
#include <vector>

#include "harness/harness.hpp"
#include "plan/make_plan.hpp"

namespace {

using harness::impl::environment;
using harness::impl::machine_facts;
using harness::impl::plan_action;
using harness::impl::plan_failure;
using harness::impl::run_plan;

const machine_facts four_cpus_on_a_pipe{.processors = 4, .fresh_seed = 99};

std::variant<run_plan, plan_failure> plan_for(std::vector<std::string> args,
                                              const environment& env = {},
                                              const machine_facts& facts = four_cpus_on_a_pipe,
                                              const harness::run_settings& settings = {}) {
  args.insert(args.begin(), "prog");
  return harness::impl::make_plan(args, env, settings, facts);
}

/// The fields that the cases below vary, or the failure.
std::string render(const std::variant<run_plan, plan_failure>& planned) {
  if (const auto* failure = std::get_if<plan_failure>(&planned)) {
    return (failure->what == plan_failure::kind::rejected_command_line ? "rejected: "
                                                                       : "invalid setting: ") +
           failure->message;
  }
  const run_plan& p = std::get<run_plan>(planned);
  const char* actions[] = {"run", "list", "help"};
  std::string text = std::string(actions[static_cast<int>(p.action)]);
  text += " threads=" + std::to_string(p.threads);
  text += " capture=" + std::to_string(p.capture);
  text += " color=" + std::to_string(p.color);
  text += " seed=" + (p.shuffle_seed ? std::to_string(*p.shuffle_seed) : std::string("none"));
  text += " all_ignored=" + std::to_string(p.selection.report_all_ignored);
  text += " unit_limit=" + std::to_string(p.limits[0].warn.count()) + "," +
          std::to_string(p.limits[0].critical.count());
  return text;
}

struct plan_case {
  std::string name;
  std::vector<std::string> args;
  environment env;
  std::string expected;
};

void check_cases(const std::vector<plan_case>& cases,
                 const machine_facts& facts = four_cpus_on_a_pipe) {
  for (const plan_case& c : cases) {
    harness::expect_eq(render(plan_for(c.args, c.env, facts)), c.expected, c.name);
  }
}

const std::string defaults = " capture=1 color=0 seed=none all_ignored=0 unit_limit=50,100";

}  // namespace

HARNESS_TEST(thread_count_comes_from_the_option_the_variable_or_the_machine) {
  check_cases({
      {"the processors the process may use", {}, {}, "run threads=4" + defaults},
      {"the variable over the machine", {}, {.test_threads = "+2"}, "run threads=2" + defaults},
      {"the option over the variable",
       {"--test-threads", "3"},
       {.test_threads = "0"},
       "run threads=3" + defaults},
      {"a variable of 0",
       {},
       {.test_threads = "0"},
       "invalid setting: HARNESS_TEST_THREADS is `0`, should be a positive integer."},
      {"a variable that is no number",
       {},
       {.test_threads = "two"},
       "invalid setting: HARNESS_TEST_THREADS is `two`, should be a positive integer."},
      // Listing runs nothing, so the thread count is never judged.
      {"listing", {"--list"}, {.test_threads = "two"}, "list threads=1" + defaults},
  });
  // A system that reports no processors still runs one test at a time.
  check_cases({{"no processors reported", {}, {}, "run threads=1" + defaults}}, machine_facts{});
}

HARNESS_TEST(capture_and_colour_follow_the_switches_and_the_console) {
  const machine_facts console{.processors = 1, .standard_output_is_console = true};
  const std::string tail = " seed=none all_ignored=0 unit_limit=50,100";
  check_cases(
      {
          {"a console colours by default", {}, {}, "run threads=1 capture=1 color=1" + tail},
          {"HARNESS_NOCAPTURE=0 keeps capture",
           {},
           {.nocapture = "0"},
           "run threads=1 capture=1 color=1" + tail},
          // Output of tests would land between coloured words.
          {"HARNESS_NOCAPTURE set empty turns it off, and colour with it",
           {},
           {.nocapture = ""},
           "run threads=1 capture=0 color=0" + tail},
          {"--no-capture", {"--no-capture"}, {}, "run threads=1 capture=0 color=0" + tail},
          {"--color always without capture",
           {"--color", "always", "--nocapture"},
           {},
           "run threads=1 capture=0 color=1" + tail},
          {"--color never", {"--color=never"}, {}, "run threads=1 capture=1 color=0" + tail},
      },
      console);
  check_cases({{"a pipe is never coloured by default", {}, {}, "run threads=4" + defaults}});
}

HARNESS_TEST(shuffle_variables_count_only_where_gated_options_are_allowed) {
  const environment bootstrap{.bootstrap = "1"};
  const auto with = [&](environment env) {
    env.bootstrap = "1";
    return env;
  };
  const std::string z = "-Zunstable-options";
  const std::string rest = " all_ignored=0 unit_limit=50,100";
  check_cases({
      {"without -Z nothing is read",
       {},
       with({.shuffle = "1", .shuffle_seed = "x"}),
       "run threads=4" + defaults},
      {"HARNESS_SHUFFLE=0", {z}, with({.shuffle = "0"}), "run threads=4" + defaults},
      {"HARNESS_SHUFFLE=1 takes a fresh seed",
       {z},
       with({.shuffle = "1"}),
       "run threads=4 capture=1 color=0 seed=99" + rest},
      {"HARNESS_SHUFFLE set empty",
       {z},
       with({.shuffle = ""}),
       "run threads=4 capture=1 color=0 seed=99" + rest},
      {"HARNESS_SHUFFLE_SEED alone",
       {z},
       with({.shuffle_seed = "+42"}),
       "run threads=4 capture=1 color=0 seed=42" + rest},
      {"--shuffle-seed wins over the variable",
       {z, "--shuffle-seed", "7"},
       with({.shuffle_seed = "42"}),
       "run threads=4 capture=1 color=0 seed=7" + rest},
      {"--shuffle-seed wins even over a bad variable",
       {z, "--shuffle-seed", "7"},
       with({.shuffle_seed = "x"}),
       "run threads=4 capture=1 color=0 seed=7" + rest},
      {"a bad HARNESS_SHUFFLE_SEED",
       {z},
       with({.shuffle_seed = "x"}),
       "invalid setting: HARNESS_SHUFFLE_SEED is `x`, should be a number (error: invalid digit "
       "found in string)"},
      {"an empty HARNESS_SHUFFLE_SEED",
       {z},
       with({.shuffle_seed = ""}),
       "invalid setting: HARNESS_SHUFFLE_SEED is ``, should be a number (error: cannot parse "
       "integer from empty string)"},
      // Help is judged before any variable.
      {"help", {"--help", z}, with({.shuffle_seed = "x"}), "help threads=1" + defaults},
  });
  // A program that made the gated options stable reads them without -Z.
  const auto stable = plan_for({}, {.shuffle_seed = "5"}, four_cpus_on_a_pipe,
                               harness::run_settings{.gated_options_stable = true});
  harness::check_eq(render(stable), "run threads=4 capture=1 color=0 seed=5" + rest,
                    "stable gated options");
}

HARNESS_TEST(time_limit_variables_matter_only_to_the_timing_options) {
  const environment fast{.bootstrap = "1", .time_unit = "10,20"};
  const environment malformed{.bootstrap = "1", .time_unit = "fast"};
  const std::string head = "run threads=4 capture=1 color=0 seed=none all_ignored=0";
  const std::string z = "-Zunstable-options";
  check_cases({
      {"no timing option", {}, malformed, "run threads=4" + defaults},
      {"--report-time reads them", {z, "--report-time"}, fast, head + " unit_limit=10,20"},
      {"--ensure-time stops on a malformed one",
       {z, "--ensure-time"},
       malformed,
       "invalid setting: HARNESS_TEST_TIME_UNIT is `fast`, should be WARN_MS,CRITICAL_MS with "
       "WARN_MS <= CRITICAL_MS"},
      {"warn above critical",
       {z, "--report-time"},
       {.bootstrap = "1", .time_unit = "30,20"},
       "invalid setting: HARNESS_TEST_TIME_UNIT is `30,20`, should be WARN_MS,CRITICAL_MS with "
       "WARN_MS <= CRITICAL_MS"},
  });
}

HARNESS_TEST(command_line_errors_and_the_bench_mode_reach_the_plan) {
  check_cases({
      {"a rejected command line",
       {"--frobnicate"},
       {},
       "rejected: Unrecognized option: 'frobnicate'"},
      {"--bench alone reports every test ignored",
       {"--bench"},
       {},
       "run threads=4 capture=1 color=0 seed=none all_ignored=1 unit_limit=50,100"},
      {"--bench --test runs them", {"--bench", "--test"}, {}, "run threads=4" + defaults},
  });
  const auto no_arguments = harness::impl::make_plan({}, {}, {}, four_cpus_on_a_pipe);
  harness::check(std::get<run_plan>(no_arguments).program == "...",
                 "without arguments the usage line shows \"...\" for the program");
}

HARNESS_MAIN()
