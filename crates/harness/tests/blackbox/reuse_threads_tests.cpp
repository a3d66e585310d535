// Threads reused (HARNESS_REUSE_THREADS, run_settings::reuse_threads): what a test gives up, and
// what it keeps. fixture_reuse_threads prints, per test, a thread-local counter, its thread's name
// and id, and what its thread's settings are; a thread-local object tells standard error when its
// thread ends.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/text.hpp"

namespace {

using tests_support::environment;

// Made before the tests start: regular expressions made on test threads at once race in
// libstdc++'s character-class cache.
const std::regex counted_line(
    "(counts_[0-9]): count ([0-9]+), thread name (\\S*), thread id "
    "([0-9]+)");
// Standard error of a Windows program ends its lines with "\r\n".
const std::regex destroyed_line("thread-local counter destroyed after ([0-9]+) use\\(s\\)\r?");

/// What one counting test printed.
struct counted {
  std::string test;
  int count = 0;
  std::string thread_name;
  std::string thread_id;
};

std::vector<counted> counted_lines(const std::string& output) {
  std::vector<counted> found;
  std::istringstream in(output);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_match(text, match, counted_line)) {
      found.push_back({match[1], std::stoi(match[2]), match[3], match[4]});
    }
  }
  return found;
}

/// The use counts that the thread-local objects reported when their threads ended.
std::vector<int> destroyed_counters(const std::string& errors) {
  std::vector<int> found;
  std::istringstream in(errors);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_match(text, match, destroyed_line)) {
      found.push_back(std::stoi(match[1]));
    }
  }
  return found;
}

struct reuse_case {
  std::string label;
  std::vector<std::string> arguments;
  environment variables;
  /// What counts_1, counts_2 and counts_3 find in the counter, run one after another.
  std::vector<int> counts;
  std::size_t distinct_thread_ids;
  /// The counts the thread-local objects end with; nullopt where the run's processes end
  /// without destroying them (isolated children end at once).
  std::optional<std::vector<int>> destroyed;
};

const std::string one = blackbox::one;
const environment reuse = {{"HARNESS_REUSE_THREADS", "1"}};

const std::vector<reuse_case> reuse_cases = {
    {"a_thread_per_test_by_default", {one}, {}, {1, 1, 1}, 3, std::vector{1, 1, 1}},
    {"zero_keeps_a_thread_per_test",
     {one},
     {{"HARNESS_REUSE_THREADS", "0"}},
     {1, 1, 1},
     3,
     std::vector{1, 1, 1}},
    {"the_variable_reuses_threads", {one}, reuse, {1, 2, 3}, 1, std::vector{3}},
    {"any_value_but_zero_reuses_threads",
     {one},
     {{"HARNESS_REUSE_THREADS", "yes"}},
     {1, 2, 3},
     1,
     std::vector{3}},
    {"the_program_s_setting_reuses_threads",
     {one},
     {{"FIXTURE_REUSE_THREADS_SETTING", "1"}},
     {1, 2, 3},
     1,
     std::vector{3}},
    // Each isolated test has a process of its own: nothing carries over.
    {"isolated_tests_share_nothing",
     {one, blackbox::z, "--isolate"},
     tests_support::with(reuse, blackbox::development),
     {1, 1, 1},
     3,
     std::nullopt},
};

/// The settings line that `test` printed, without the test's name.
std::string settings_line(const std::string& output, const std::string& test) {
  // A plain search: regular expressions made on test threads at once race in libstdc++'s
  // character-class cache.
  const std::string start = test + ": ";
  const std::size_t at = output.find(start);
  if (at == std::string::npos) {
    return "(no line)";
  }
  const std::size_t from = at + start.size();
  return output.substr(from, output.find('\n', from) - from);
}

struct successor_case {
  std::string label;
  environment variables;
};

const std::vector<successor_case> successor_cases = {
    {"a_new_thread_per_test", {}},
    {"reused_threads", reuse},
};

}  // namespace

// (The thread name also proves that the worker is renamed for each test.)
HARNESS_TABLE_TEST(reused_threads_carry_thread_local_state_and_keep_test_names, reuse_cases) {
  std::vector<std::string> arguments = row.arguments;
  arguments.insert(arguments.end(), {"--show-output", "counts_"});
  const auto result = blackbox::run("fixture_reuse_threads", arguments, row.variables);
  harness::check_eq(result.exit_status, 0, result.standard_output);
  const auto lines = counted_lines(result.standard_output);
  harness::check_eq(lines.size(), std::size_t{3}, result.standard_output);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    harness::check_eq(lines[i].test, "counts_" + std::to_string(i + 1));
    harness::check_eq(lines[i].thread_name, lines[i].test);
    harness::check_eq(lines[i].count, row.counts[i], lines[i].test);
    ids.insert(lines[i].thread_id);
  }
  harness::check_eq(ids.size(), row.distinct_thread_ids, result.standard_output);
  if (row.destroyed) {
    harness::check_eq(destroyed_counters(result.standard_error), *row.destroyed,
                      result.standard_error);
  }
}

// Whatever the test before it did to its thread, a test starts with the harness's signal mask,
// affinity and scheduling: what a new thread per test gets.
HARNESS_TEST(a_test_starts_with_the_harness_s_thread_settings_on_a_reused_thread) {
  const std::vector<std::string> arguments = {one, "--show-output", "settings_"};
  const auto fresh = blackbox::run("fixture_reuse_threads", arguments);
  const auto reused = blackbox::run("fixture_reuse_threads", arguments, reuse);
  harness::check_eq(fresh.exit_status, 0, fresh.standard_output);
  harness::check_eq(reused.exit_status, 0, reused.standard_output);
  const auto read_line = [](const std::string& output) {
    return settings_line(output, "settings_2_read");
  };
  harness::check_ne(read_line(fresh.standard_output), std::string("(no line)"),
                    fresh.standard_output);
  harness::check_eq(read_line(reused.standard_output), read_line(fresh.standard_output));
#if !defined(_WIN32)
  // The reference itself: a new thread blocks no SIGUSR1 and has the usual policy.
  harness::check(
      tests_support::contains(read_line(fresh.standard_output), "SIGUSR1 blocked 0, policy 0,"),
      read_line(fresh.standard_output));
#endif
}

// With two test threads, successor_3_read starts once successor_1_change has ended and while
// successor_2_sleep still runs, so that the thread the first leaves changed is at hand to start
// it. It must see what a lone new thread sees.
HARNESS_TABLE_TEST(a_later_test_starts_with_the_harness_s_thread_settings, successor_cases) {
  const auto reference =
      blackbox::run("fixture_reuse_threads", {one, "--show-output", "settings_2_read"});
  const auto run = blackbox::run(
      "fixture_reuse_threads", {"--test-threads=2", "--show-output", "successor_"}, row.variables);
  harness::check_eq(reference.exit_status, 0, reference.standard_output);
  harness::check_eq(run.exit_status, 0, run.standard_output);
  const std::string expected = settings_line(reference.standard_output, "settings_2_read");
  harness::check_ne(expected, std::string("(no line)"), reference.standard_output);
  harness::check_eq(settings_line(run.standard_output, "successor_3_read"), expected,
                    run.standard_output);
}

// With several test threads the workers go on from one test to the next by themselves: still no
// more workers than test threads, each test on a thread named after it, and every use of a
// thread-local object counted once when its worker ends with the run.
HARNESS_TEST(reused_threads_with_several_test_threads_are_no_more_than_the_test_threads) {
  const auto result = blackbox::run("fixture_reuse_threads",
                                    {"--test-threads=2", "--show-output", "counts_"}, reuse);
  harness::check_eq(result.exit_status, 0, result.standard_output);
  const auto lines = counted_lines(result.standard_output);
  harness::check_eq(lines.size(), std::size_t{3}, result.standard_output);
  std::set<std::string> ids;
  std::set<std::string> tests;
  for (const counted& line : lines) {
    harness::check_eq(line.thread_name, line.test);
    ids.insert(line.thread_id);
    tests.insert(line.test);
  }
  harness::check_eq(tests.size(), std::size_t{3}, result.standard_output);
  harness::check(ids.size() <= 2, result.standard_output);
  const auto destroyed = destroyed_counters(result.standard_error);
  int uses = 0;
  for (const int count : destroyed) {
    uses += count;
  }
  harness::check_eq(destroyed.size(), ids.size(), result.standard_error);
  harness::check_eq(uses, 3, result.standard_error);
}

namespace {

struct mixed_case {
  std::string label;
  std::vector<std::string> arguments;
  environment variables;
};

// fixture_mixed_verdicts: 600 tests, every eleventh ignored, every ninety-seventh failing.
const std::vector<mixed_case> mixed_cases = {
    // One at a time the reused thread announces each test itself before it runs it.
    {"one_thread", {"--test-threads=1"}, {}},
    {"one_thread_without_capture", {"--test-threads=1", "--nocapture"}, {}},
    {"two_threads", {"--test-threads=2"}, {}},
    {"four_threads", {"--test-threads=4"}, {}},
    {"ignored_tests_run", {"--test-threads=2", "--include-ignored"}, {}},
    {"failures_tried_again", {"--test-threads=2"}, {{"HARNESS_RETRIES", "1"}}},
    {"terse", {"--test-threads=2", "--quiet"}, {}},
#if !defined(_WIN32)  // a process started for each of 1,200 tests would take minutes there
    {"isolated", {blackbox::z, "--isolate", "--test-threads=2"}, blackbox::development},
#endif
};

/// A test's event in the JSON report: what (1 or 4) and the name (2 or 3).
const std::regex json_test_event(
    R"re(\{"type":"test",(?:"event":"([a-z]+)","name":"([^"]+)"|"name":"([^"]+)","event":"([a-z]+)"))re");

}  // namespace

// Workers that go on from test to test also report for the main thread while it sleeps: the same
// report as a new thread per test gives, line for line (with several test threads, the lines of
// tests that end side by side may come in another order), and the same exit status.
HARNESS_TABLE_TEST(reused_threads_report_what_a_thread_per_test_reports, mixed_cases) {
  const auto& [label, arguments, variables] = row;
  const auto fresh = blackbox::run("fixture_mixed_verdicts", arguments, variables);
  const auto reused =
      blackbox::run("fixture_mixed_verdicts", arguments, tests_support::with(variables, reuse));
  harness::check_eq(fresh.exit_status, 101, fresh.standard_output);
  harness::check_eq(reused.exit_status, fresh.exit_status, reused.standard_output);
  harness::check_eq(tests_support::normalise(reused.standard_error),
                    tests_support::normalise(fresh.standard_error));
  if (arguments.back() == "--quiet") {
    // Terse rows follow the order in which tests end and break at each failure; what they hold
    // does not change.
    const auto marks = [](const std::string& report) {
      std::string failed;
      for (const std::string& line : tests_support::sorted_lines(report)) {
        if (line.find("FAILED") != std::string::npos) {
          failed += line + "\n";
        }
      }
      return std::to_string(std::count(report.begin(), report.end(), '.')) + " dots, " +
             std::to_string(std::count(report.begin(), report.end(), 'i')) + " i\n" + failed;
    };
    harness::check_eq(marks(tests_support::normalise(reused.standard_output)),
                      marks(tests_support::normalise(fresh.standard_output)));
    return;
  }
  if (arguments.front() == "--test-threads=1") {
    harness::check_eq(tests_support::normalise(reused.standard_output),
                      tests_support::normalise(fresh.standard_output));
    return;
  }
  harness::check_eq(tests_support::sorted_lines(tests_support::normalise(reused.standard_output)),
                    tests_support::sorted_lines(tests_support::normalise(fresh.standard_output)));
}

// The order rules hold however the workers interleave: every test is announced (or reported
// ignored) once, in the run's order, and each ends once, after it was announced.
HARNESS_TEST(reused_threads_announce_in_order_and_end_each_test_once) {
  const auto result =
      blackbox::run("fixture_mixed_verdicts", {blackbox::z, "--format", "json", "--test-threads=2"},
                    tests_support::with(reuse, blackbox::development));
  harness::check_eq(result.exit_status, 101, result.standard_error);
  std::vector<std::string> announced;
  std::set<std::string> running;
  std::set<std::string> ended;
  std::istringstream in(result.standard_output);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, json_test_event)) {
      continue;
    }
    const std::string what = match[1].matched ? match.str(1) : match.str(4);
    const std::string name = match[1].matched ? match.str(2) : match.str(3);
    const harness::context here(line);
    if (what == "started" || what == "ignored") {
      announced.push_back(name);
    }
    if (what == "started") {
      harness::check(running.insert(name).second, "announced twice");
    } else {
      harness::check(what == "ignored" || running.erase(name) == 1, "ended before it started");
      harness::check(ended.insert(name).second, "ended twice");
    }
  }
  harness::check_eq(announced.size(), std::size_t{600});
  harness::check(std::is_sorted(announced.begin(), announced.end()), "announced out of order");
  harness::check_eq(ended.size(), std::size_t{600});
  harness::check(running.empty(), "tests that never ended");
}
