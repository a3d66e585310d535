#include "report/console_text.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

namespace {

void remember(const test_record& record, pretty_reporter& r) {
  switch (record.result) {
    case outcome::passed:
      r.successes.push_back(record);
      break;
    case outcome::failed:
      r.failures.push_back(record);
      break;
    case outcome::time_limit_failed:
      r.time_failures.push_back(record);
      break;
    case outcome::ignored:
      break;
  }
}

}  // namespace

void pretty_reporter::handle(const event& e, std::string& out) {
  if (const auto* started = std::get_if<run_started>(&e)) {
    out += header_text(*started);
  } else if (const auto* test = std::get_if<test_started>(&e)) {
    // Only a test that runs alone can have its line begun before it ends.
    if (settings.test_threads == 1) {
      out += "test " + std::string(test->test->name) + " ... ";
      line_open_for = test->test;
    }
  } else if (const auto* warning = std::get_if<test_long_running>(&e)) {
    out += long_running_text(*warning, settings);
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const test_record& record = finished->record;
    if (line_open_for != record.test) {
      out += "test " + std::string(record.test->name) + " ... ";
    }
    line_open_for = nullptr;
    out += outcome_text(record, settings) + '\n';
    remember(record, *this);
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    out += closing_text(*done, settings, successes, failures, time_failures);
  }
}

}  // namespace harness::impl
