/*
 * Writes one "test NAME ... OUTCOME" line per test and gathers in `results` what the closing text
 * needs. With one thread, the start event writes the line up to the dots and the finish event adds
 * the outcome. `line_open_for` carries that half-written state between events, and whichever
 * handler ends the line sets it back to null.
 */
#include "report/console_text.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

void pretty_reporter::on(const tests_listed& listed, text::sink out) {
  out.put(listing_text(listed.tests));
}

void pretty_reporter::on(const run_started& started, text::sink out) {
  out.put(header_text(started));
  results.filtered_out = started.filtered_out;
}

void pretty_reporter::on(const test_started& started, text::sink out) {
  // Only a test that runs alone can have its line begun before it ends.
  if (settings.threads == 1) {
    out.put("test ");
    out.put(started.test->name);
    out.put(" ... ");
    line_open_for = started.test;
  }
}

void pretty_reporter::on(const test_long_running& warning, text::sink out) {
  out.put(long_running_text(warning, settings));
}

void pretty_reporter::on(const test_finished& finished, text::sink out) {
  const test_record& record = finished.record;
  // With several threads no line was begun, so the pointer is null and the whole line is written
  // here.
  if (line_open_for != record.test) {
    out.put("test ");
    out.put(record.test->name);
    out.put(" ... ");
  }
  line_open_for = nullptr;
  out.put(outcome_text(record, settings));
  out.put("\n");
  results.remember(record, settings);
}

void pretty_reporter::on(const cut_short_run& run, text::sink out) {
  // The blamed tests' lines end as failed; their output and cause go to the failures section.
  for (const test_crashed& crashed : run.blamed) {
    if (line_open_for != crashed.test) {
      // Another test's half-written line is ended first, so that two names never share a line.
      if (line_open_for != nullptr) {
        out.put("\n");
      }
      out.put("test ");
      out.put(crashed.test->name);
      out.put(" ... ");
    }
    line_open_for = nullptr;
    put_coloured(out, "FAILED", colour::red, settings.colour);
    out.put("\n");
  }
  // A line can still be open here only when no test was blamed, since each pass of the loop clears
  // the pointer.
  if (line_open_for != nullptr) {
    out.put("\n");
    line_open_for = nullptr;
  }
  put_cut_short_closing(out, settings, results, run);
}

void pretty_reporter::on(const run_finished& done, text::sink out) {
  put_closing_text(out, done, settings, results);
}

}  // namespace harness::impl
