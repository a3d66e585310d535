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
    out += logfile_line(test_record{.test = crashed->test,
                                    .result = outcome::failed,
                                    .message = std::string(crash_cause(*crashed))});
  }
}

}  // namespace harness::impl
