#include "report/console_text.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

void pretty_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += listing_text(listed->tests);
  } else if (const auto* started = std::get_if<run_started>(&e)) {
    out += header_text(*started);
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
    if (line_open_for != record.test) {
      out += "test " + std::string(record.test->name) + " ... ";
    }
    line_open_for = nullptr;
    out += outcome_text(record, *plan) + '\n';
    results.remember(record, *plan);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    // The report ends here: what the test printed is all it can still show.
    out += crashed->output;
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    out += closing_text(*done, *plan, results);
  }
}

}  // namespace harness::impl
