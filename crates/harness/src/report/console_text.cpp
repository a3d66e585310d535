/*
 * Produces the console text for a run: the header, a test's outcome, the closing sections and the
 * summary line. As tests finish, `result_lists::remember` counts each record and renders its
 * output into a `section_draft`, so the end of the run has only to copy kept text out. Both
 * endings pass through `put_closing` and then `put_summary`, which write to the sink without
 * building strings here. They differ in where the counts come from: `run_finished` after a normal
 * end, the kept `result_lists` plus the blamed tests after a cut-short one.
 */
#include "report/console_text.hpp"

#include <algorithm>

#include "events/outcome_rules.hpp"
#include "report/test_view.hpp"
#include "text/numbers.hpp"
#include "text/utf8.hpp"

namespace harness::impl {

namespace {

/// "\nHEADING:\n"
void put_heading(text::sink out, std::string_view heading) {
  out.put("\n");
  out.put(heading);
  out.put(":\n");
}

/// A results section: captured output blocks in report order, then the names in name order; the
/// tests a cut-short run is blamed on end both, in name order, with the cause as their note.
void put_section(text::sink out, std::string_view heading, const section_draft& draft,
                 std::span<const test_crashed> blamed) {
  put_heading(out, heading);
  if (!draft.blocks.empty() || !blamed.empty()) {
    out.put("\n");
    out.put(draft.blocks);
    // Each step scans the whole span again, which is quadratic in the blamed tests but needs no
    // sorted copy.
    for (const test_crashed* crashed = next_by_name(blamed, nullptr); crashed != nullptr;
         crashed = next_by_name(blamed, crashed)) {
      const test_view view = view_of(*crashed);
      out.put("---- ");
      out.put(view.test->name);
      out.put(" stdout ----\n");
      // The draft's blocks went through `put_valid_utf8` when they were added; a blamed test's
      // output is still raw and goes through it here.
      for_each_output_piece(view.output,
                            [&](std::string_view piece) { text::put_valid_utf8(piece, out); });
      out.put("note: ");
      out.put(view.message);
      out.put("\n");
    }
  }
  // The heading is written a second time, now over the names, even when no output block came
  // between.
  put_heading(out, heading);
  // Both in name order: merged as they go out.
  const test_crashed* extra = next_by_name(blamed, nullptr);
  const auto put_name = [&](std::string_view name) {
    out.put("    ");
    out.put(name);
    out.put("\n");
  };
  for (const std::string_view name : draft.names) {
    // With draft names a, c and blamed b, d, this writes a, then b before c; d is left for the
    // loop below. On equal names the draft's goes first.
    for (; extra != nullptr && extra->test->name < name; extra = next_by_name(blamed, extra)) {
      put_name(extra->test->name);
    }
    put_name(name);
  }
  for (; extra != nullptr; extra = next_by_name(blamed, extra)) {
    put_name(extra->test->name);
  }
}

struct summary_counts {
  bool ok = false;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
};

void put_summary(text::sink out, const summary_counts& counts, std::chrono::nanoseconds elapsed,
                 const report_settings& settings) {
  // Shared by the numbers below, so each is written out before the next conversion reuses the
  // buffer.
  text::number_buffer number;
  out.put("\ntest result: ");
  if (counts.ok) {
    put_coloured(out, "ok", colour::green, settings.colour);
  } else {
    put_coloured(out, "FAILED", colour::red, settings.colour);
  }
  out.put(". ");
  out.put(text::decimal_text(number, counts.passed));
  out.put(" passed; ");
  out.put(text::decimal_text(number, counts.failed));
  out.put(" failed; ");
  out.put(text::decimal_text(number, counts.ignored));
  out.put(" ignored; ");
  out.put(text::decimal_text(number, counts.measured));
  out.put(" measured; ");
  out.put(text::decimal_text(number, counts.filtered_out));
  out.put(" filtered out; finished in ");
  out.put(text::seconds_text(number, elapsed, 2));
  out.put("s\n\n");
}

// Blamed tests join the plain failures alone. Sections are skipped by their names, not their
// blocks, because a failed test that printed nothing has no block and must still be listed.
// "successes" has no such check: under `show_output` it appears even when empty.
void put_closing(text::sink out, const report_settings& settings, const result_lists& results,
                 std::span<const test_crashed> blamed) {
  if (settings.show_output) {
    put_section(out, "successes", results.successes, {});
  }
  if (!results.failures.names.empty() || !blamed.empty()) {
    put_section(out, "failures", results.failures, blamed);
  }
  if (!results.time_failures.names.empty()) {
    put_section(out, "failures (time limit exceeded)", results.time_failures, {});
  }
  if (!results.flaky.names.empty()) {
    // What the failed tries of the tests that passed later printed.
    put_section(out, "flaky (passed on a later try)", results.flaky, {});
  }
}

}  // namespace

// `which` is empty or a try label with its leading space, as in "---- NAME stdout (try 1 of 3)
// ----". A try without output leaves no block, yet `add` still lists the test's name.
void section_draft::add_block(const test_record& record, const std::string& output,
                              std::string_view which) {
  if (output.empty()) {
    return;
  }
  // Grown once, not doubled along an output as long as the limit.
  blocks.reserve(blocks.size() + output.size() + record.test->name.size() + which.size() + 64);
  blocks += "---- " + std::string(record.test->name) + " stdout" + std::string(which) + " ----\n";
  text::put_valid_utf8(output, text::string_sink(blocks));
  blocks += '\n';
}

// Two failed tries make three in all, so the blocks read "try 1 of 3" and "try 2 of 3", and "try 3
// of 3" follows with `last_try`. Without it the total still counts the last try.
void section_draft::add(const test_record& record, bool last_try) {
  if (record.failed_tries.empty()) {
    if (last_try) {
      add_block(record, record.output, "");
    }
  } else {
    // One block per try of a test that ran again.
    const std::string of = " of " + std::to_string(record.failed_tries.size() + 1) + ")";
    for (std::size_t i = 0; i < record.failed_tries.size(); ++i) {
      add_block(record, record.failed_tries[i].output, " (try " + std::to_string(i + 1) + of);
    }
    if (last_try) {
      add_block(record, record.output,
                " (try " + std::to_string(record.failed_tries.size() + 1) + of);
    }
  }
  // Inserting at the upper bound keeps the names sorted, which the merge in `put_section` relies
  // on, and puts an equal name after the earlier one. The entries are views, so the descriptors'
  // names must outlive the draft.
  names.insert(std::upper_bound(names.begin(), names.end(), record.test->name), record.test->name);
}

void result_lists::remember(const test_record& record, const report_settings& settings) {
  switch (record.result) {
    case outcome::passed:
      ++passed;
      // A copy of every passing test's output would cost each test for nothing.
      if (settings.show_output) {
        successes.add(record);
      }
      // A flaky test counts as passed, and under `show_output` it is in both sections. Its passing
      // try is left out here.
      if (!record.failed_tries.empty()) {
        flaky.add(record, false);
      }
      break;
    case outcome::failed:
      ++failed;
      failures.add(record);
      break;
    // Counted with the other failures but listed in a section of its own.
    case outcome::time_limit_failed:
      ++failed;
      time_failures.add(record);
      break;
    case outcome::ignored:
      ++ignored;
      break;
  }
}

// Writes straight to the sink, so the summary of a cut-short run can use it where `coloured` would
// build a string.
void put_coloured(text::sink out, std::string_view word, colour c, bool enabled) {
  if (!enabled) {
    out.put(word);
    return;
  }
  out.put(c == colour::green ? "\x1b[32m" : c == colour::red ? "\x1b[31m" : "\x1b[33m");
  out.put(word);
  out.put("\x1b[0m");
}

std::string coloured(std::string_view word, colour c, bool enabled) {
  std::string text;
  put_coloured(text::string_sink(text), word, c, enabled);
  return text;
}

std::string header_text(const run_started& started) {
  std::string text = "\nrunning " + text::counted(started.test_count, "test");
  // Tests whether a seed is present, not its value, so a seed of 0 is printed too.
  if (started.shuffle_seed) {
    text += " (shuffle seed: " + std::to_string(*started.shuffle_seed) + ")";
  }
  return text + '\n';
}

std::string outcome_text(const test_record& record, const report_settings& settings) {
  std::string text;
  switch (record.result) {
    case outcome::passed:
      text = coloured("ok", colour::green, settings.colour);
      if (!record.failed_tries.empty()) {
        text += ' ' + coloured("(flaky: passed on try " +
                                   std::to_string(record.failed_tries.size() + 1) + ")",
                               colour::yellow, settings.colour);
      }
      break;
    case outcome::failed:
      text = coloured("FAILED", colour::red, settings.colour);
      break;
    case outcome::time_limit_failed:
      text = coloured("FAILED (time limit exceeded)", colour::red, settings.colour);
      break;
    case outcome::ignored:
      text = coloured("ignored", colour::yellow, settings.colour);
      if (!record.message.empty()) {
        text += ", " + record.message;
      }
      break;
  }
  // A passed test has its tries in the flaky note instead. Two earlier failed tries and a failed
  // last one give "FAILED (3 tries)".
  if (is_failure(record.result) && !record.failed_tries.empty()) {
    text += " (" + std::to_string(record.failed_tries.size() + 1) + " tries)";
  }
  if (settings.report_time && record.result != outcome::ignored) {
    text::number_buffer number;
    const std::string time =
        "<" + std::string(text::seconds_text(number, record.duration, 3)) + "s>";
    const auto warn = limit_for(settings.limits, record.test->kind).warn;
    // A `warn` of zero turns the highlight off, and a time exactly at the limit is not slow.
    const bool slow = warn.count() > 0 && record.duration > warn;
    text += ' ' + coloured(time, colour::yellow, settings.colour && slow);
  }
  return text;
}

std::string long_running_text(const test_long_running& warning, const report_settings& settings) {
  // Integer division drops the remainder: a count of 60000 reads as 60, one of 1500 as 1.
  return "test " + std::string(warning.test->name) + " has been running for over " +
         std::to_string(settings.long_running_after.count() / 1000) + " seconds\n";
}

// The counts and the verdict come from `finished`; `results` supplies the sections.
void put_closing_text(text::sink out, const run_finished& finished, const report_settings& settings,
                      const result_lists& results) {
  put_closing(out, settings, results, {});
  put_summary(out,
              {.ok = finished.failed == 0,
               .passed = finished.passed,
               .failed = finished.failed,
               .ignored = finished.ignored,
               .measured = finished.measured,
               .filtered_out = finished.filtered_out},
              finished.elapsed, settings);
}

// Blamed tests never finished, so `results.failed` lacks them: two failures and one blamed test
// give 3. The verdict is fixed because a run can be cut short with nobody to blame and no failure
// counted.
void put_cut_short_closing(text::sink out, const report_settings& settings,
                           const result_lists& results, const cut_short_run& run) {
  put_closing(out, settings, results, run.blamed);
  put_summary(out,
              {.ok = false,
               .passed = results.passed,
               .failed = results.failed + run.blamed.size(),
               .ignored = results.ignored,
               .filtered_out = results.filtered_out},
              run.elapsed, settings);
}

}  // namespace harness::impl
