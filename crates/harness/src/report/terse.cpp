/*
 * Prints one mark per passed or ignored test, in rows that close with DONE/TOTAL, and gives failed
 * or retried tests a line of their own. The run's start event has to come first, since it sets the
 * total those marks show. `done` counts tests over the whole run, while `row_length` counts the
 * marks on the open row and returns to 0 whenever that row is closed.
 */
#include "events/outcome_rules.hpp"
#include "report/console_text.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "text/numbers.hpp"

namespace harness::impl {

namespace {
// Marks per row before the row is closed with its progress mark.
constexpr std::size_t row_width = 88;

/// " DONE/TOTAL\n", closing a row of marks.
void put_progress_mark(text::sink out, std::size_t done, std::size_t total) {
  text::number_buffer number;
  out.put(" ");
  out.put(text::decimal_text(number, done));
  out.put("/");
  out.put(text::decimal_text(number, total));
  out.put("\n");
}
}  // namespace

void terse_reporter::on(const tests_listed& listed, text::sink out) {
  out.put(listing_text(listed.tests));
}

void terse_reporter::on(const run_started& started, text::sink out) {
  total = started.test_count;
  results.filtered_out = started.filtered_out;
  out.put(header_text(started));
}

void terse_reporter::on(const test_long_running& warning, text::sink out) {
  out.put(long_running_text(warning, settings));
}

void terse_reporter::on(const test_finished& finished, text::sink out) {
  const test_record& record = finished.record;
  results.remember(record, settings);
  // A failed test, and one that passed only on a later try, get a line of their own.
  if (is_failure(record.result) || !record.failed_tries.empty()) {
    // The row is closed before `done` is raised, so its mark leaves this test out: after 10 marks
    // of 200 it reads " 10/200", and this test is the 11th.
    if (row_length > 0) {
      put_progress_mark(out, done, total);
      row_length = 0;
    }
    ++done;
    out.put(record.test->name);
    out.put(" --- ");
    out.put(outcome_text(record, settings));
    out.put("\n");
  } else {
    if (record.result == outcome::passed) {
      put_coloured(out, ".", colour::green, settings.colour);
    } else {
      put_coloured(out, "i", colour::yellow, settings.colour);
    }
    ++done;
    // Here `done` already includes this test, so with no failures among 200 tests the first full
    // row ends in " 88/200".
    if (++row_length == row_width) {
      put_progress_mark(out, done, total);
      row_length = 0;
    }
  }
}

void terse_reporter::on(const cut_short_run& run, text::sink out) {
  for (const test_crashed& crashed : run.blamed) {
    ++done;
    if (row_length > 0) {
      // `done` already counts the blamed test, which has no mark on this row: after 5 marks of 20
      // it is 6, and the row ends in " 5/20".
      put_progress_mark(out, done - 1, total);
      row_length = 0;
    }
    out.put(crashed.test->name);
    out.put(" --- ");
    put_coloured(out, "FAILED", colour::red, settings.colour);
    out.put("\n");
  }
  // Marks are left only when no test was blamed; the row then ends without its counts.
  if (row_length > 0) {
    out.put("\n");
    row_length = 0;
  }
  put_cut_short_closing(out, settings, results, run);
}

void terse_reporter::on(const run_finished& finished, text::sink out) {
  put_closing_text(out, finished, settings, results);
}

}  // namespace harness::impl
