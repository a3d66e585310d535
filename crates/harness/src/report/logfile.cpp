#include "events/outcome_rules.hpp"
#include "report/reporter.hpp"

// The deprecated `--logfile PATH`: one line per finished test, "OUTCOME NAME", where OUTCOME is
// "ok", "failed", "ignored", or "failed: MESSAGE" / "ignored: MESSAGE" when the record carries a
// message. A test that crashes the process gets its "failed" line too.
namespace harness::impl {

namespace {

std::string logfile_line(const test_record& record) {
  std::string line(outcome_word(record.result));
  if (record.result != outcome::passed && !record.message.empty()) {
    line += ": " + record.message;
  }
  return line + ' ' + std::string(record.test->name) + '\n';
}

}  // namespace

void logfile_reporter::handle(const event& e, std::string& out) {
  if (const auto* finished = std::get_if<test_finished>(&e)) {
    out += logfile_line(finished->record);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    handle_crash(*this, *crashed, out);
  }
}

void logfile_reporter::cut_short(const cut_short_run& run, text::sink out) {
  for (const test_crashed& crashed : run.blamed) {
    out.put("failed: ");
    out.put(crash_cause(crashed));
    out.put(" ");
    out.put(crashed.test->name);
    out.put("\n");
  }
}

}  // namespace harness::impl
