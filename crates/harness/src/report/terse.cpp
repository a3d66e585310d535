/*
 * Writes a compact console report: one coloured mark per ordinary result, gathered in rows, and a
 * full line for failures and retried tests. handle and cut_short share row_length, the marks in
 * the open row, and done, the results counted so far. The progress mark sets done against total,
 * which run_started supplies, so that event must come before any result.
 */
#include "events/outcome_rules.hpp"
#include "report/console_text.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

namespace {
// Marks per row before the row is closed with its progress mark.
constexpr std::size_t row_width = 88;

std::string progress_mark(const terse_reporter& r) {
  return " " + std::to_string(r.done) + "/" + std::to_string(r.total) + "\n";
}
}  // namespace

void terse_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += listing_text(listed->tests);
  } else if (const auto* started = std::get_if<run_started>(&e)) {
    total = started->test_count;
    results.filtered_out = started->filtered_out;
    out += header_text(*started);
  } else if (const auto* warning = std::get_if<test_long_running>(&e)) {
    out += long_running_text(*warning, *plan);
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const test_record& record = finished->record;
    results.remember(record, *plan);
    // A failed test, and one that passed only on a later try, get a line of their own.
    if (is_failure(record.result) || !record.failed_tries.empty()) {
      // The open row is closed before this test is counted: after three passes out of 10 tests, a
      // failure first ends the row with 3/10 and then becomes the fourth result.
      if (row_length > 0) {
        out += progress_mark(*this);
        row_length = 0;
      }
      ++done;
      out += std::string(record.test->name) + " --- " + outcome_text(record, *plan) + '\n';
    } else {
      out += record.result == outcome::passed ? coloured(".", colour::green, plan->color)
                                              : coloured("i", colour::yellow, plan->color);
      ++done;
      // Both counters already include this mark, so a first row of 88 passes ends with 88 as its
      // progress.
      if (++row_length == row_width) {
        out += progress_mark(*this);
        row_length = 0;
      }
    }
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    handle_crash(*this, *crashed, out);
  } else if (const auto* done_event = std::get_if<run_finished>(&e)) {
    add_closing_text(*done_event, *plan, results, out);
  }
}

void terse_reporter::cut_short(const cut_short_run& run, text::sink out) {
  // progress_mark builds strings, while this path must allocate nothing, so the mark is put out in
  // pieces; both numbers share the buffer, and each is written before the next is formatted.
  text::number_buffer number;
  for (const test_crashed& crashed : run.blamed) {
    ++done;
    if (row_length > 0) {
      out.put(" ");
      // done already counts the blamed test, which is not part of the row being closed.
      out.put(text::decimal_text(number, done - 1));
      out.put("/");
      out.put(text::decimal_text(number, total));
      out.put("\n");
      row_length = 0;
    }
    out.put(crashed.test->name);
    out.put(" --- ");
    put_coloured(out, "FAILED", colour::red, plan->color);
    out.put("\n");
  }
  // Only an empty blamed list leaves a row open here; it ends without a progress mark.
  if (row_length > 0) {
    out.put("\n");
    row_length = 0;
  }
  put_cut_short_closing(out, *plan, results, run);
}

}  // namespace harness::impl
