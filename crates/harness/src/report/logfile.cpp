#include "events/outcome_rules.hpp"
#include "report/reporter.hpp"
#include "report/test_view.hpp"

// The deprecated `--logfile PATH`: one line per finished test, "OUTCOME NAME", where OUTCOME is
// "ok", "failed", "ignored", or "failed: MESSAGE" / "ignored: MESSAGE" when the record carries a
// message. A test that cuts the run short gets its "failed" line too.
namespace harness::impl {

namespace {

void put_logfile_line(const test_view& test, text::sink out) {
  out.put(outcome_word(test.result));
  if (test.result != outcome::passed && !test.message.empty()) {
    out.put(": ");
    out.put(test.message);
  }
  out.put(" ");
  out.put(test.test->name);
  out.put("\n");
}

}  // namespace

void logfile_reporter::on(const test_finished& finished, text::sink out) {
  put_logfile_line(view_of(finished.record), out);
}

void logfile_reporter::on(const cut_short_run& run, text::sink out) {
  for (const test_crashed& crashed : run.blamed) {
    put_logfile_line(view_of(crashed), out);
  }
}

}  // namespace harness::impl
