#include "report/console_text.hpp"

#include <algorithm>

#include "events/outcome_rules.hpp"
#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace harness::impl {

namespace {

/// A test's captured output as blocks: one, or one per try of a test that ran again (the last
/// try's only with `last_try`).
std::string output_blocks(const test_record& record, bool last_try) {
  const auto block = [&](const std::string& output, std::string_view which) {
    if (output.empty()) {
      return std::string();
    }
    return "---- " + std::string(record.test->name) + " stdout" + std::string(which) + " ----\n" +
           text::valid_utf8(output) + '\n';
  };
  if (record.failed_tries.empty()) {
    return last_try ? block(record.output, "") : std::string();
  }
  const std::string of = " of " + std::to_string(record.failed_tries.size() + 1) + ")";
  std::string text;
  for (std::size_t i = 0; i < record.failed_tries.size(); ++i) {
    text += block(record.failed_tries[i].output, " (try " + std::to_string(i + 1) + of);
  }
  if (last_try) {
    text += block(record.output, " (try " + std::to_string(record.failed_tries.size() + 1) + of);
  }
  return text;
}

/// A results section: captured output blocks in report order, then the names in name order.
std::string results_section(std::string_view heading, const std::vector<test_record>& records,
                            bool last_try = true) {
  std::string text = "\n" + std::string(heading) + ":\n";
  std::string blocks;
  for (const test_record& record : records) {
    blocks += output_blocks(record, last_try);
  }
  if (!blocks.empty()) {
    text += '\n' + blocks;
  }
  text += "\n" + std::string(heading) + ":\n";
  std::vector<std::string_view> names;
  names.reserve(records.size());
  for (const test_record& record : records) {
    names.push_back(record.test->name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    text += "    " + std::string(name) + '\n';
  }
  return text;
}

}  // namespace

void result_lists::remember(const test_record& record, const run_plan& plan) {
  switch (record.result) {
    case outcome::passed:
      // A copy of every passing test's record and output would cost each test for nothing.
      if (plan.show_output) {
        successes.push_back(record);
      }
      if (!record.failed_tries.empty()) {
        flaky.push_back(record);
      }
      break;
    case outcome::failed:
      failures.push_back(record);
      break;
    case outcome::time_limit_failed:
      time_failures.push_back(record);
      break;
    case outcome::ignored:
      break;
  }
}

std::string coloured(std::string_view word, colour c, bool enabled) {
  if (!enabled) {
    return std::string(word);
  }
  const char* start = c == colour::green ? "\x1b[32m" : c == colour::red ? "\x1b[31m" : "\x1b[33m";
  return start + std::string(word) + "\x1b[0m";
}

std::string header_text(const run_started& started) {
  std::string text = "\nrunning " + text::counted(started.test_count, "test");
  if (started.shuffle_seed) {
    text += " (shuffle seed: " + std::to_string(*started.shuffle_seed) + ")";
  }
  return text + '\n';
}

std::string outcome_text(const test_record& record, const run_plan& plan) {
  std::string text;
  switch (record.result) {
    case outcome::passed:
      text = coloured("ok", colour::green, plan.color);
      if (!record.failed_tries.empty()) {
        text += ' ' + coloured("(flaky: passed on try " +
                                   std::to_string(record.failed_tries.size() + 1) + ")",
                               colour::yellow, plan.color);
      }
      break;
    case outcome::failed:
      text = coloured("FAILED", colour::red, plan.color);
      break;
    case outcome::time_limit_failed:
      text = coloured("FAILED (time limit exceeded)", colour::red, plan.color);
      break;
    case outcome::ignored:
      text = coloured("ignored", colour::yellow, plan.color);
      if (!record.message.empty()) {
        text += ", " + record.message;
      }
      break;
  }
  if (is_failure(record.result) && !record.failed_tries.empty()) {
    text += " (" + std::to_string(record.failed_tries.size() + 1) + " tries)";
  }
  if (plan.report_time && record.result != outcome::ignored) {
    const std::string time = "<" + text::seconds_text(record.duration, 3) + "s>";
    const auto warn = limit_for(plan.limits, record.test->kind).warn;
    const bool slow = warn.count() > 0 && record.duration > warn;
    text += ' ' + coloured(time, colour::yellow, plan.color && slow);
  }
  return text;
}

std::string long_running_text(const test_long_running& warning, const run_plan& plan) {
  return "test " + std::string(warning.test->name) + " has been running for over " +
         std::to_string(plan.long_running_after.count() / 1000) + " seconds\n";
}

std::string closing_text(const run_finished& finished, const run_plan& plan,
                         const result_lists& results) {
  std::string text;
  if (plan.show_output) {
    text += results_section("successes", results.successes);
  }
  if (!results.failures.empty()) {
    text += results_section("failures", results.failures);
  }
  if (!results.time_failures.empty()) {
    text += results_section("failures (time limit exceeded)", results.time_failures);
  }
  if (!results.flaky.empty()) {
    // What the failed tries of the tests that passed later printed.
    text += results_section("flaky (passed on a later try)", results.flaky, false);
  }
  const bool ok = finished.failed == 0;
  text += "\ntest result: ";
  text +=
      ok ? coloured("ok", colour::green, plan.color) : coloured("FAILED", colour::red, plan.color);
  text += ". " + std::to_string(finished.passed) + " passed; " + std::to_string(finished.failed) +
          " failed; " + std::to_string(finished.ignored) + " ignored; " +
          std::to_string(finished.measured) + " measured; " +
          std::to_string(finished.filtered_out) + " filtered out; finished in " +
          text::seconds_text(finished.elapsed, 2) + "s\n\n";
  return text;
}

}  // namespace harness::impl
