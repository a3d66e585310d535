/*
 * Writes the console report that gives each finished test a line of its own. The start event may
 * begin that line and the finish event completes it, with line_open_for carrying the state between
 * them and into cut_short. Results gathered along the way feed the closing text, whether the run
 * ends normally or is cut short.
 */
#include "report/console_text.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

void pretty_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += listing_text(listed->tests);
  } else if (const auto* started = std::get_if<run_started>(&e)) {
    out += header_text(*started);
    results.filtered_out = started->filtered_out;
  } else if (const auto* test = std::get_if<test_started>(&e)) {
    // Only a test that runs alone can have its line begun before it ends.
    if (plan->threads == 1) {
      out += "test " + std::string(test->test->name) + " ... ";
      line_open_for = test->test;
    }
  } else if (const auto* warning = std::get_if<test_long_running>(&e)) {
    out += long_running_text(*warning, *plan);
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const test_record& record = finished->record;
    // With several threads no line was begun, so the name is written now; for an open line it
    // would appear twice.
    if (line_open_for != record.test) {
      out += "test " + std::string(record.test->name) + " ... ";
    }
    line_open_for = nullptr;
    out += outcome_text(record, *plan) + '\n';
    results.remember(record, *plan);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    handle_crash(*this, *crashed, out);
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    add_closing_text(*done, *plan, results, out);
  }
}

void pretty_reporter::cut_short(const cut_short_run& run, text::sink out) {
  // The blamed tests' lines end as failed; their output and cause go to the failures section.
  for (const test_crashed& crashed : run.blamed) {
    if (line_open_for != crashed.test) {
      // Another test's unfinished line has to end first, or the blamed test would be written onto
      // it.
      if (line_open_for != nullptr) {
        out.put("\n");
      }
      out.put("test ");
      out.put(crashed.test->name);
      out.put(" ... ");
    }
    line_open_for = nullptr;
    put_coloured(out, "FAILED", colour::red, plan->color);
    out.put("\n");
  }
  // A line is still open here only when the blamed list is empty, since the loop clears the
  // pointer.
  if (line_open_for != nullptr) {
    out.put("\n");
    line_open_for = nullptr;
  }
  put_cut_short_closing(out, *plan, results, run);
}

}  // namespace harness::impl
