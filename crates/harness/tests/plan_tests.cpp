// The run plan: the one step that interprets the command line together with the environment and
// the program's settings.

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "plan/child_protocol.hpp"
#include "plan/make_plan.hpp"

namespace {

using harness::impl::environment;
using harness::impl::error_kind;
using harness::impl::machine_facts;
using harness::impl::plan_action;
using harness::impl::result;
using harness::impl::run_plan;

// Fixed facts make the expected texts exact on any machine: 4 is the default thread count, and 99
// can appear as a seed only when a fresh one was taken. Standard output is not marked as a
// console, so colour is off by default.
const machine_facts four_cpus_on_a_pipe{.processors = 4, .fresh_seed = 99};

// Most tests reach make_plan through here and vary only what they are about. An empty environment
// means that no variable is set, which differs from a variable set to an empty text:
// HARNESS_NOCAPTURE set empty turns capture off.
result<run_plan> plan_for(std::vector<std::string> args, const environment& env = {},
                          const machine_facts& facts = four_cpus_on_a_pipe,
                          const harness::run_settings& settings = {}) {
  // The first argument is the program's name, so the cases can list options alone. The vector was
  // passed by value, so the insertion does not touch the caller's copy.
  args.insert(args.begin(), "prog");
  return harness::impl::make_plan(args, env, settings, facts);
}

/// The fields that the cases below vary, or the failure.
std::string render(const result<run_plan>& planned) {
  // A failed result holds no plan, so this branch must come before the dereference. Only the plain
  // kind reads "rejected: "; every other kind shares the second prefix.
  if (!planned) {
    return (planned.error().kind == error_kind::plain ? "rejected: " : "invalid setting: ") +
           planned.error().message;
  }
  const run_plan& p = *planned;
  // The enumerator's value is the index, so the words must stay in the order of plan_action,
  // starting from run at 0.
  const char* actions[] = {"run", "list", "help"};
  std::string text = std::string(actions[static_cast<int>(p.action)]);
  text += " threads=" + std::to_string(p.threads);
  text += " capture=" + std::to_string(p.capture);
  text += " color=" + std::to_string(p.colour);
  // "none" means no shuffling, which a printed 0 could not say, since 0 could itself be a seed.
  text += " seed=" + (p.shuffle_seed ? std::to_string(*p.shuffle_seed) : std::string("none"));
  text += " all_ignored=" + std::to_string(p.selection.report_all_ignored);
  // Only the first pair of limits is shown, warn before critical, so HARNESS_TEST_TIME_UNIT set to
  // 10,20 gives "unit_limit=10,20".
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

// All the cases of one call share the same machine facts, so a test that needs another machine
// makes a second call. The case's name goes along as the message, because many cases share one
// test.
void check_cases(const std::vector<plan_case>& cases,
                 const machine_facts& facts = four_cpus_on_a_pipe) {
  for (const plan_case& c : cases) {
    harness::expect_eq(render(plan_for(c.args, c.env, facts)), c.expected, c.name);
  }
}

// This is all that render prints after the thread count when nothing is asked for. It begins with
// a space because cases append it directly to a text such as "run threads=4", and it has to change
// together with render.
const std::string defaults = " capture=1 color=0 seed=none all_ignored=0 unit_limit=50,100";

}  // namespace

// The option is looked at first, then the variable, then the machine. A source that loses is not
// judged either: with --test-threads 3, a variable of 0 goes unnoticed, although the same 0 alone
// is an error. A leading plus sign is accepted.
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
  // One processor makes these rows read "threads=1", which sets them apart from those planned for
  // the pipe.
  const machine_facts console{.processors = 1, .standard_output_is_console = true};
  // Capture and colour are left out because they are what the rows vary; the rest stays at its
  // defaults.
  const std::string tail = " seed=none all_ignored=0 unit_limit=50,100";
  // Colour follows capture unless it is asked for by name: on a console, turning capture off also
  // turns colour off, but --color always keeps it on. A variable of 0 counts as not asking, while
  // an empty one counts as asking.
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

// An empty value means opposite things for the two variables: HARNESS_SHUFFLE set empty turns
// shuffling on, whereas an empty HARNESS_SHUFFLE_SEED is an error. A seed alone is enough to
// shuffle, without HARNESS_SHUFFLE.
HARNESS_TEST(shuffle_variables_count_only_where_gated_options_are_allowed) {
  const environment bootstrap{.bootstrap = "1"};
  // The environment is taken by value and returned with the bootstrap variable added, so each row
  // states only its shuffle variables. The row without -Z shows that this variable alone does not
  // open the gate: even the seed "x" passes unread.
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
  // Neither -Z nor the bootstrap variable is present in this plan, so the seed of 5 can have been
  // read only because of the program's setting.
  harness::check_eq(render(stable), "run threads=4 capture=1 color=0 seed=5" + rest,
                    "stable gated options");
}

// A malformed value must not disturb a run that has no use for it, so the same "fast" passes
// without a timing option and stops the plan with --ensure-time. Order is checked as well as form:
// 30,20 parses but puts the warning above the critical limit.
HARNESS_TEST(time_limit_variables_matter_only_to_the_timing_options) {
  const environment fast{.bootstrap = "1", .time_unit = "10,20"};
  const environment malformed{.bootstrap = "1", .time_unit = "fast"};
  // The text stops before the limits, since they are what changes between the rows.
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
  // --bench selects benchmarks, so by itself it reports each test as ignored; adding --test brings
  // the tests back and the plan equals the default one.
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
  // This calls make_plan directly because plan_for would put a program name in front, and the case
  // needs an argument list that is truly empty.
  const auto no_arguments = harness::impl::make_plan({}, {}, {}, four_cpus_on_a_pipe);
  harness::check(no_arguments && no_arguments->program == "...",
                 "without arguments the usage line shows \"...\" for the program");
}

/// The plan's shard and the files a test runner asked for, or the failure.
std::string render_runner_part(const result<run_plan>& planned) {
  // The kind of the error is not shown here, so these cases pin down the message only.
  if (!planned) {
    return "invalid setting: " + planned.error().message;
  }
  const run_plan& p = *planned;
  // A dash stands for a file nobody asked for, which keeps it apart from a path that is set but
  // empty.
  const auto file = [](const std::optional<std::string>& path) { return path.value_or("-"); };
  const auto& shard = p.selection.shard;
  return std::string(p.action == plan_action::run ? "run" : "list") + " shard=" +
         (shard ? std::to_string(shard->index) + "/" + std::to_string(shard->total) : "none") +
         " status=" + file(p.shard_status_file) + " junit=" + file(p.junit_file) +
         " premature=" + file(p.premature_exit_file);
}

// An index must lie below the total, so 4 of 4 is refused with the range 0 to 3. This applies to a
// listing too, unlike the thread count. The index 18446744073709551616 is 2 to the power of 64: it
// must be reported with its digits intact, not wrap round to a valid 0.
HARNESS_TEST(shard_and_runner_files_come_from_the_environment) {
  const environment bazel{.bazel_total_shards = "3",
                          .bazel_shard_index = "2",
                          .shard_status_file = "status",
                          .xml_output_file = "test.xml",
                          .premature_exit_file = "exit"};
  // The harness's own pair is added with an index that is no number. If it were read at all the
  // plan would fail, so getting shard 2/3 shows that it was left alone.
  environment both = bazel;
  both.total_shards = "2";
  both.shard_index = "x";
  // The struct has no name because the table and the loop below are its only users.
  const struct {
    std::string name;
    std::vector<std::string> args;
    environment env;
    std::string expected;
  } cases[] = {
      {"nothing asked", {}, {}, "run shard=none status=- junit=- premature=-"},
      {"the harness's pair",
       {},
       {.total_shards = "+4", .shard_index = "0"},
       "run shard=0/4 status=- junit=- premature=-"},
      {"Bazel's variables", {}, bazel, "run shard=2/3 status=status junit=test.xml premature=exit"},
      {"Bazel's pair wins, the other is not even read",
       {},
       both,
       "run shard=2/3 status=status junit=test.xml premature=exit"},
      // A listing is a shard's too and acknowledges sharding, but writes no report.
      {"listing", {"--list"}, bazel, "list shard=2/3 status=status junit=- premature=-"},
      {"one shard of one",
       {},
       {.total_shards = "1", .shard_index = "0"},
       "run shard=0/1 status=- junit=- premature=-"},
      {"an index past the last shard",
       {"--list"},
       {.total_shards = "4", .shard_index = "4"},
       "invalid setting: HARNESS_SHARD_INDEX is `4`, should be a number from 0 to 3 "
       "(HARNESS_TOTAL_SHARDS is 4)."},
      {"an index too large for any machine",
       {},
       {.bazel_total_shards = "2", .bazel_shard_index = "18446744073709551616"},
       "invalid setting: TEST_SHARD_INDEX is `18446744073709551616`, should be a number from 0 to "
       "1 (TEST_TOTAL_SHARDS is 2)."},
  };
  for (const auto& c : cases) {
    // The cases run with the default facts and settings, so a difference between rows comes from
    // the arguments or the environment.
    const std::string actual = render_runner_part(plan_for(c.args, c.env));
    harness::check(actual == c.expected, [&] {
      return c.name + "\n  expected " + harness::quoted(c.expected) + "\n  actual   " +
             harness::quoted(actual);
    });
  }
}

// Three sources can decide on isolation. --force-run-in-process beats all the others; then
// --isolate or the variable turns it on, the variable only where gated options are allowed; the
// program's setting is the default. The timeout stands apart: it needs no gate and accepts 1 to
// 86400 seconds, both ends included.
HARNESS_TEST(isolation_and_the_test_timeout_reach_the_plan) {
  using harness::run_settings;
  const auto isolation_of = [](const result<run_plan>& planned) {
    if (!planned) {
      return "failure: " + planned.error().message;
    }
    const run_plan& p = *planned;
    // A missing timeout prints as "none", so it cannot be mistaken for a timeout of 0, which is
    // not a legal value.
    return "isolate=" + std::to_string(p.isolate) +
           " timeout=" + (p.test_timeout ? std::to_string(p.test_timeout->count()) : "none");
  };
  const std::string z = "-Zunstable-options";
  const run_settings isolating{.isolate_tests = true};
  // With this setting the variable is read without -Z and without the bootstrap variable.
  const run_settings stable{.gated_options_stable = true};
  const struct {
    std::string name;
    std::vector<std::string> args;
    environment env;
    run_settings settings;
    std::string expected;
  } cases[] = {
      {"in process by default", {}, {}, {}, "isolate=0 timeout=none"},
      {"--isolate", {z, "--isolate"}, {.bootstrap = "1"}, {}, "isolate=1 timeout=none"},
      {"HARNESS_ISOLATE with -Z",
       {z},
       {.bootstrap = "1", .isolate = "1"},
       {},
       "isolate=1 timeout=none"},
      {"HARNESS_ISOLATE set empty",
       {z},
       {.bootstrap = "1", .isolate = ""},
       {},
       "isolate=1 timeout=none"},
      {"HARNESS_ISOLATE=0", {z}, {.bootstrap = "1", .isolate = "0"}, {}, "isolate=0 timeout=none"},
      {"HARNESS_ISOLATE without -Z",
       {},
       {.bootstrap = "1", .isolate = "1"},
       {},
       "isolate=0 timeout=none"},
      {"HARNESS_ISOLATE where gated options are stable",
       {},
       {.isolate = "1"},
       stable,
       "isolate=1 timeout=none"},
      {"the program's default", {}, {}, isolating, "isolate=1 timeout=none"},
      {"--force-run-in-process over the program",
       {z, "--force-run-in-process"},
       {.bootstrap = "1"},
       isolating,
       "isolate=0 timeout=none"},
      {"--force-run-in-process over --isolate and the variable",
       {z, "--isolate", "--force-run-in-process"},
       {.bootstrap = "1", .isolate = "1"},
       {},
       "isolate=0 timeout=none"},
      // The timeout is a safety net for CI: never gated.
      {"HARNESS_TEST_TIMEOUT", {}, {.test_timeout = "+30"}, {}, "isolate=0 timeout=30"},
      {"HARNESS_TEST_TIMEOUT of a day",
       {},
       {.test_timeout = "86400"},
       isolating,
       "isolate=1 timeout=86400"},
      {"HARNESS_TEST_TIMEOUT of 0",
       {},
       {.test_timeout = "0"},
       {},
       "failure: HARNESS_TEST_TIMEOUT is `0`, should be a positive integer of seconds (at most "
       "86400)."},
      {"HARNESS_TEST_TIMEOUT past a day",
       {},
       {.test_timeout = "86401"},
       {},
       "failure: HARNESS_TEST_TIMEOUT is `86401`, should be a positive integer of seconds (at most "
       "86400)."},
      {"HARNESS_TEST_TIMEOUT in words",
       {},
       {.test_timeout = "1m"},
       {},
       "failure: HARNESS_TEST_TIMEOUT is `1m`, should be a positive integer of seconds (at most "
       "86400)."},
      {"listing never judges it", {"--list"}, {.test_timeout = "1m"}, {}, "isolate=0 timeout=none"},
  };
  for (const auto& c : cases) {
    // The facts are spelled out only to reach the last parameter: the settings, which these rows
    // vary.
    const std::string actual =
        isolation_of(plan_for(c.args, c.env, four_cpus_on_a_pipe, c.settings));
    harness::check(actual == c.expected, [&] {
      return c.name + "\n  expected " + harness::quoted(c.expected) + "\n  actual   " +
             harness::quoted(actual);
    });
  }
}

// Units are powers of 1024 in either case, so 100k is 102400 and +16M is 16777216. Both ends of
// the range are allowed: 65536 passes and 65535 does not. A listing keeps the default of 8388608
// whatever the variable holds, but a child judges it as its parent does.
HARNESS_TEST(the_test_stack_size_comes_from_its_variable) {
  const auto stack_of = [](const result<run_plan>& planned) {
    if (!planned) {
      return "failure: " + planned.error().message;
    }
    return "stack=" + std::to_string(planned->test_stack_size);
  };
  // The value is repeated exactly as it was set, so a test sees at once whether the message quotes
  // the text or a parsed number.
  const auto rejected = [](const std::string& value) {
    return "failure: HARNESS_TEST_STACK_SIZE is `" + value +
           "`, should be a size in bytes from 64K to 1G (a whole number, optionally followed by "
           "K, M or G).";
  };
  // The row with 18014398509481984K is about the multiplication: the number itself, 2 to the power
  // of 54, fits in 64 bits, but times 1024 it becomes 2 to the power of 64, one more than fits.
  // The row after it does not fit even before any unit.
  const struct {
    std::string name;
    std::vector<std::string> args;
    environment env;
    std::string expected;
  } cases[] = {
      {"8 MiB by default", {}, {}, "stack=8388608"},
      {"bytes", {}, {.test_stack_size = "65536"}, "stack=65536"},
      {"with a sign", {}, {.test_stack_size = "+16M"}, "stack=16777216"},
      {"K", {}, {.test_stack_size = "64K"}, "stack=65536"},
      {"k", {}, {.test_stack_size = "100k"}, "stack=102400"},
      {"m", {}, {.test_stack_size = "32m"}, "stack=33554432"},
      {"G", {}, {.test_stack_size = "1G"}, "stack=1073741824"},
      {"1 GiB in M", {}, {.test_stack_size = "1024M"}, "stack=1073741824"},
      {"below 64 KiB", {}, {.test_stack_size = "65535"}, rejected("65535")},
      {"63K", {}, {.test_stack_size = "63K"}, rejected("63K")},
      {"0", {}, {.test_stack_size = "0"}, rejected("0")},
      {"past 1 GiB", {}, {.test_stack_size = "1025M"}, rejected("1025M")},
      {"2g", {}, {.test_stack_size = "2g"}, rejected("2g")},
      {"a number that overflows once multiplied",
       {},
       {.test_stack_size = "18014398509481984K"},
       rejected("18014398509481984K")},
      {"a number too large for 64 bits",
       {},
       {.test_stack_size = "18446744073709551616"},
       rejected("18446744073709551616")},
      {"empty", {}, {.test_stack_size = ""}, rejected("")},
      {"a unit alone", {}, {.test_stack_size = "M"}, rejected("M")},
      {"another unit", {}, {.test_stack_size = "8T"}, rejected("8T")},
      {"words", {}, {.test_stack_size = "8 MiB"}, rejected("8 MiB")},
      {"negative", {}, {.test_stack_size = "-8M"}, rejected("-8M")},
      {"listing never judges it", {"--list"}, {.test_stack_size = "8 MiB"}, "stack=8388608"},
      {"a child of an isolated run sizes its thread the same way",
       {},
       {.test_stack_size = "32M", .isolated_child = "3:0:7:some_test"},
       "stack=33554432"},
      {"and rejects what its parent would",
       {},
       {.test_stack_size = "2G", .isolated_child = "3:0:7:some_test"},
       rejected("2G")},
  };
  for (const auto& c : cases) {
    const std::string actual = stack_of(plan_for(c.args, c.env));
    harness::check(actual == c.expected, [&] {
      return c.name + "\n  expected " + harness::quoted(c.expected) + "\n  actual   " +
             harness::quoted(actual);
    });
  }
}

// The rules for units match those of the stack size, with another range: 1024 and 16g are the
// accepted ends, and 1023 and 16385M lie just outside. The upper end is 17179869184, which needs
// more than 32 bits.
HARNESS_TEST(the_output_limit_comes_from_its_variable) {
  const auto limit_of = [](const result<run_plan>& planned) {
    if (!planned) {
      return "failure: " + planned.error().message;
    }
    return "limit=" + std::to_string(planned->output_limit);
  };
  // The range in this text differs from that of the stack size, so the two helpers cannot be
  // merged without passing it in.
  const auto rejected = [](const std::string& value) {
    return "failure: HARNESS_OUTPUT_LIMIT is `" + value +
           "`, should be a size in bytes from 1K to 16G (a whole number, optionally followed by "
           "K, M or G).";
  };
  const struct {
    std::string name;
    std::vector<std::string> args;
    environment env;
    std::string expected;
  } cases[] = {
      {"16 MiB by default", {}, {}, "limit=16777216"},
      {"bytes", {}, {.output_limit = "1024"}, "limit=1024"},
      {"K", {}, {.output_limit = "64K"}, "limit=65536"},
      {"M", {}, {.output_limit = "1M"}, "limit=1048576"},
      {"G", {}, {.output_limit = "16g"}, "limit=17179869184"},
      {"below 1 KiB", {}, {.output_limit = "1023"}, rejected("1023")},
      {"0", {}, {.output_limit = "0"}, rejected("0")},
      {"past 16 GiB", {}, {.output_limit = "16385M"}, rejected("16385M")},
      {"empty", {}, {.output_limit = ""}, rejected("")},
      {"words", {}, {.output_limit = "lots"}, rejected("lots")},
      {"listing never judges it", {"--list"}, {.output_limit = "lots"}, "limit=16777216"},
  };
  for (const auto& c : cases) {
    // Even the refused rows go through the whole plan, so they show that a bad value stops it, not
    // just that a parser dislikes the text.
    const std::string actual = limit_of(plan_for(c.args, c.env));
    harness::check(actual == c.expected, [&] {
      return c.name + "\n  expected " + harness::quoted(c.expected) + "\n  actual   " +
             harness::quoted(actual);
    });
  }
}

HARNESS_TEST(a_child_process_of_an_isolated_run_runs_the_test_it_is_told) {
  // The command line does not matter to a child; its variable alone does.
  const auto child = plan_for({"--frobnicate"}, {.isolated_child = "3:1:42:some_test:with:colons"});
  // A null pointer stands for a failed plan, so the check below can test for success and read the
  // fields in one condition.
  const run_plan* plan = child ? &*child : nullptr;
  // The variable holds four parts: channel, note flag, token and test name. Only the first three
  // colons separate, so 3:1:42: is taken off and "some_test:with:colons" stays whole. The rejected
  // option --frobnicate must not matter.
  harness::check(plan != nullptr && plan->action == plan_action::child && plan->child &&
                     plan->child->result_channel == 3 && plan->child->backtrace_note_pending &&
                     plan->child->token == 42 && plan->child->test == "some_test:with:colons",
                 [&] { return "unexpected child plan: " + render(child); });
  // Each text breaks one rule or more: a part is missing, the name is empty, a number is not one,
  // the flag is neither 0 nor 1, or the separator is wrong.
  for (const std::string malformed : {"", "3", "3:1:", "3:1:7:", "3:1:name", "3:1:x:name",
                                      "3:2:7:name", "x:0:7:name", ":0:7:name", "3-0-7-name"}) {
    const auto planned = plan_for({}, {.isolated_child = malformed});
    // The kind matters as much as the refusal. A broken child variable is reported as main_thread,
    // not as the plain kind that a bad command line gives.
    harness::check(!planned && planned.error().kind == error_kind::main_thread, [&] {
      return "accepted a malformed child variable " + harness::quoted(malformed);
    });
  }
}

HARNESS_TEST(a_death_check_child_is_told_which_check_to_run) {
  const auto child = plan_for({}, {.isolated_child = "3:0:42:some_test", .death_check = "2"});
  // The number of the check is 2, and the test's name still comes from the other variable, so a
  // child needs both to run a single check.
  harness::check(child && child->action == plan_action::child && child->child &&
                     child->child->death_check == 2 && child->child->test == "some_test",
                 [&] { return "unexpected child plan: " + render(child); });
  // The field is 0 when the variable is absent, and that means the whole test. This is why a
  // variable that says 0 is among the malformed ones below.
  const auto whole_test = plan_for({}, {.isolated_child = "3:0:42:some_test"});
  harness::check(whole_test && whole_test->child && whole_test->child->death_check == 0,
                 "without the variable the child runs the whole test");
  // The variable means nothing outside a child.
  const auto parent = plan_for({}, {.death_check = "2"});
  harness::check(parent && parent->action == plan_action::run, "a run ignores HARNESS_DEATH_CHECK");
  // The last text is one more than a 64-bit number can hold; it must be refused, not wrap round to
  // 0 and run the whole test.
  for (const std::string malformed : {"", "0", "x", "-1", "2x", "18446744073709551616"}) {
    const auto planned =
        plan_for({}, {.isolated_child = "3:0:42:some_test", .death_check = malformed});
    harness::check(!planned && planned.error().kind == error_kind::main_thread, [&] {
      return "accepted a malformed death check " + harness::quoted(malformed);
    });
  }
}

namespace {

// The label is written like an identifier because it names the row's own test, unlike the free
// text in the tables that run within one test.
struct retries_case {
  std::string_view label;
  std::vector<std::string> args;
  environment env;
  std::string expected;
};

// A function, not a lambda inside the test, because the table below is built at namespace scope
// and needs the text there.
std::string rejected_retries(const std::string& value) {
  return "failure: HARNESS_RETRIES is `" + value +
         "`, should be a whole number of retries from 0 to 100.";
}

// Unlike the thread count, 0 is a legal value here and equals the default. The upper end is
// included, so 100 passes and 101 does not.
const retries_case retries_cases[] = {
    {"none_by_default", {}, {}, "retries=0"},
    {"zero", {}, {.retries = "0"}, "retries=0"},
    {"two", {}, {.retries = "2"}, "retries=2"},
    {"with_a_sign", {}, {.retries = "+3"}, "retries=3"},
    {"a_hundred", {}, {.retries = "100"}, "retries=100"},
    {"past_a_hundred", {}, {.retries = "101"}, rejected_retries("101")},
    {"negative", {}, {.retries = "-1"}, rejected_retries("-1")},
    {"empty", {}, {.retries = ""}, rejected_retries("")},
    {"words", {}, {.retries = "twice"}, rejected_retries("twice")},
    {"too_large_for_64_bits",
     {},
     {.retries = "18446744073709551616"},
     rejected_retries("18446744073709551616")},
    // Not gated: a CI setting like the timeout.
    {"isolated_too",
     {"-Zunstable-options", "--isolate"},
     {.bootstrap = "1", .retries = "1"},
     "retries=1"},
    {"listing_never_judges_it", {"--list"}, {.retries = "twice"}, "retries=0"},
};

}  // namespace

HARNESS_TABLE_TEST(retries_come_from_their_variable, retries_cases) {
  const auto planned = plan_for(row.args, row.env);
  // The error is read only when planning failed and the number only when it succeeded; reading the
  // wrong one would be invalid.
  const std::string actual = !planned ? "failure: " + planned.error().message
                                      : "retries=" + std::to_string(planned->retries);
  harness::check_eq(actual, row.expected);
}

// ---- the protocol between a run in isolation and its children ----

namespace {

using harness::impl::child_role;

// The expected role is also the input: a row passes when writing and reading give back exactly
// what it holds.
struct role_case {
  std::string_view label;
  child_role role;
};

// The rows sit at the edges of the format: colons in the name, the largest 64-bit number, a token
// of 0, and a name with UTF-8 letters, spaces and an equals sign. The last name is split into two
// literals because the "e" after \x9f would otherwise be read as another hexadecimal digit.
const role_case role_cases[] = {
    {"a_plain_name",
     {.result_channel = 3, .backtrace_note_pending = false, .token = 1, .test = "a"}},
    {"colons_in_the_name",
     {.result_channel = 7, .backtrace_note_pending = true, .token = 42, .test = "t::row:a:b"}},
    {"the_largest_numbers",
     {.result_channel = 18446744073709551615u,
      .backtrace_note_pending = true,
      .token = 18446744073709551615u,
      .test = "x"}},
    {"a_zero_token_and_a_utf8_name",
     {.result_channel = 0,
      .backtrace_note_pending = false,
      .token = 0,
      .test = "gr\xc3\xbc\xc3\x9f"
              "e = 1"}},
};

}  // namespace

HARNESS_TABLE_TEST(a_child_role_reads_back_as_it_was_written, role_cases) {
  // The entry has the form of an environment variable, name and value joined by an equals sign,
  // while the parser takes the value alone.
  const std::string entry = harness::impl::child_role_entry(row.role);
  const std::string prefix = std::string(harness::impl::child_variable) + "=";
  // Searching backwards from position 0 can match only at the start. This has to hold before the
  // prefix is cut off below, or the wrong characters would be parsed.
  harness::check(entry.rfind(prefix, 0) == 0,
                 [&] { return "the entry names the variable: " + harness::quoted(entry); });
  const auto parsed =
      harness::impl::parse_child_role(std::string_view(entry).substr(prefix.size()));
  // The next check dereferences the parsed role, so this one has to come first.
  harness::check(parsed.has_value(), [&] { return "rejected " + harness::quoted(entry); });
  harness::check(*parsed == row.role,
                 [&] { return "changed on the way: " + harness::quoted(entry); });
  // As the child would find it in its environment, through the plan.
  const auto planned = plan_for({}, {.isolated_child = entry.substr(prefix.size())});
  // The comparison also fails when the plan carries no role at all, since an empty optional equals
  // no role.
  harness::check(planned && planned->action == plan_action::child && planned->child == row.role,
                 [&] {
                   return "the plan did not take the role: " +
                          (planned ? std::string("another plan") : planned.error().message);
                 });
}

HARNESS_TEST(a_malformed_child_role_is_rejected) {
  // These go to the parser directly, without a plan around it. Writing is strict: a flag of 01 is
  // refused although its value is 1, signs are not allowed, and both numbers are tried with a
  // value one past 64 bits.
  for (const std::string_view malformed :
       {"", "3", "3:", "3:1", "3:1:", "3:1:7", "3:1:7:", "3:1:name", "3:1:x:name", "3:2:7:name",
        "3:01:7:name", "x:0:7:name", ":0:7:name", "3-0-7-name", "-3:0:7:name", "3:0:-7:name",
        "18446744073709551616:0:7:name", "3:0:18446744073709551616:name"}) {
    harness::check(!harness::impl::parse_child_role(malformed).has_value(),
                   [&] { return "accepted " + harness::quoted(std::string(malformed)); });
  }
}

namespace {

using harness::impl::failure_kind;
using harness::impl::outcome;
using harness::impl::test_record;

// The records below keep a pointer to this descriptor, so it must outlive them; at namespace scope
// it does.
const harness::test_descriptor sent_test{.name = "sent"};

// The texts are taken by value and moved in, so a text with an embedded NUL arrives whole. The
// record refers to the shared descriptor and does not copy it.
test_record record_of(outcome result, failure_kind failure, std::string message,
                      std::string failure_message, std::int64_t nanoseconds) {
  test_record record;
  record.test = &sent_test;
  record.result = result;
  record.failure = failure;
  record.message = std::move(message);
  record.failure_message = std::move(failure_message);
  record.duration = std::chrono::nanoseconds(nanoseconds);
  return record;
}

// The note flag stands beside the record because it is no part of it, yet it travels in the same
// bytes.
struct record_case {
  std::string_view label;
  test_record record;
  bool note_written = false;
};

// The last row holds newlines, a NUL and a text shaped like a record, so a decoder cannot find the
// end of a message by looking for a line break. The length of 16 is given because a string made
// from the literal alone would stop at the NUL. The duration is the largest the type can hold.
const record_case record_cases[] = {
    {"a_pass", record_of(outcome::passed, failure_kind::none, "", "", 1234)},
    {"a_failure_with_the_note",
     record_of(outcome::failed, failure_kind::check, "", "assertion failed: 1 == 2", 99), true},
    {"an_ignored_test", record_of(outcome::ignored, failure_kind::none, "not yet", "", 0)},
    {"messages_that_look_like_the_record",
     record_of(outcome::time_limit_failed, failure_kind::timeout,
               "harness-result 1 5\n0 0 0 0\n0\n0\n", std::string("nul \0 and\nlines\n", 16),
               std::numeric_limits<std::int64_t>::max())},
};

// Rendering gives one text for the whole record, so a mismatch shows every field at once. Quoting
// keeps newlines and NULs in the messages from blurring where one field ends.
std::string render_record(const test_record& record) {
  return std::to_string(static_cast<int>(record.result)) + " " +
         std::to_string(static_cast<int>(record.failure)) + " " +
         std::to_string(record.duration.count()) + " " + harness::quoted(record.message) + " " +
         harness::quoted(record.failure_message) + " of " +
         (record.test != nullptr ? std::string(record.test->name) : "-");
}

}  // namespace

HARNESS_TABLE_TEST(a_result_record_reads_back_only_whole_and_with_its_token, record_cases) {
  using harness::impl::decode_child_result;
  // The value is arbitrary; what counts is that both sides use the same one and that adding 1
  // gives another.
  constexpr std::uint64_t token = 8675309;
  const std::string bytes = harness::impl::encode_child_result(row.record, row.note_written, token);
  // The descriptor is handed to the decoder because the bytes do not carry the test's name; the
  // decoded record has to point to it again.
  const auto decoded = decode_child_result(bytes, sent_test, token);
  // This must hold before the decoded value is used below, and it also proves that the full bytes
  // are good, which gives the refusals after it their meaning.
  harness::check(decoded.has_value(), [&] { return "rejected " + harness::quoted(bytes); });
  harness::check_eq(render_record(decoded->record), render_record(row.record), "the record");
  harness::check_eq(decoded->backtrace_note_written, row.note_written, "the note");

  // The bytes are unchanged and only the expected token differs, so a well-formed record from
  // another child must still be refused.
  harness::check(!decode_child_result(bytes, sent_test, token + 1), "believed another token");
  harness::check(!decode_child_result(bytes + "x", sent_test, token), "believed trailing bytes");
  // A child that dies while writing leaves a prefix: none of them is a record.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    harness::check(
        !decode_child_result(std::string_view(bytes).substr(0, length), sent_test, token),
        [&] { return "believed the first " + std::to_string(length) + " bytes"; });
  }
}

// Each text has one thing wrong: a result of 4, a failure of 6, a note flag of 2, a promised
// message byte that never comes, another number in the header, no token, or a negative duration.
// The token 5 is right wherever it is present, so it cannot be the reason for a refusal.
HARNESS_TEST(a_result_record_out_of_range_is_rejected) {
  using harness::impl::decode_child_result;
  // The same layout as a real record, with one field past what the harness writes.
  for (const std::string_view forged :
       {"harness-result 1 5\n4 0 0 0\n0\n0\n", "harness-result 1 5\n0 6 0 0\n0\n0\n",
        "harness-result 1 5\n0 0 0 2\n0\n0\n", "harness-result 1 5\n0 0 0 0\n1\n0\n",
        "harness-result 2 5\n0 0 0 0\n0\n0\n", "harness-result 1\n0 0 0 0\n0\n0\n",
        "harness-result 1 5\n0 0 -1 0\n0\n0\n"}) {
    harness::check(!decode_child_result(forged, sent_test, 5),
                   [&] { return "believed " + harness::quoted(std::string(forged)); });
  }
  // This is the counterpart to the refusals: 3, 5 and 1 are the highest accepted values. A new
  // outcome or failure kind moves these limits, and then both this text and the forged ones must
  // change.
  harness::check(
      decode_child_result("harness-result 1 5\n3 5 0 1\n0\n0\n", sent_test, 5).has_value(),
      "the largest fields are believed");
}

HARNESS_MAIN()
