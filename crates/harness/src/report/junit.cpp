#include <algorithm>
#include <vector>

#include "events/outcome_rules.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "text/escape.hpp"
#include "text/numbers.hpp"

// JUnit XML in the shape Jenkins and GitLab read. The root element carries the totals, so the
// reporter keeps every record and writes the whole document when the run ends, or when a test
// crashes the process:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <testsuites>
//   <testsuite name="test" package="test" id="0" errors="0" failures="F" tests="T" skipped="S"
//              time="SECONDS">
//   <testcase classname="KIND" name="NAME" time="SECONDS"/>                  (passed)
//   <testcase ...><failure message="M" type="assert"/><system-out>OUT</system-out></testcase>
//   <testcase ...><skipped message="M"/></testcase>                          (ignored)
//   <system-out/>
//   <system-err/>
//   </testsuite>
//   </testsuites>
//
// Captured output is escaped rather than put in CDATA, which cannot hold "]]>" as it is.
namespace harness::impl {

namespace {

std::string failure_message(const test_record& record) {
  if (record.result == outcome::time_limit_failed) {
    return record.message.empty() ? "time limit exceeded"
                                  : "time limit exceeded: " + record.message;
  }
  return record.message.empty() ? "failed" : record.message;
}

std::string testcase_element(const test_record& record, const run_plan& plan) {
  std::string text =
      "<testcase classname=\"" + std::string(kind_name(record.test->kind)) + "\" name=\"" +
      text::xml_attribute(record.test->name) + "\" time=\"" +
      text::decimal_seconds(record.result == outcome::ignored ? std::chrono::nanoseconds{}
                                                              : record.duration) +
      '"';
  std::string body;
  if (is_failure(record.result)) {
    body += "<failure message=\"" + text::xml_attribute(failure_message(record)) +
            "\" type=\"assert\"/>";
  } else if (record.result == outcome::ignored) {
    body += record.message.empty()
                ? "<skipped/>"
                : "<skipped message=\"" + text::xml_attribute(record.message) + "\"/>";
  }
  if (output_shown(record.result, plan.show_output) && !record.output.empty()) {
    body += "<system-out>" + text::xml_text(record.output) + "</system-out>";
  }
  if (body.empty()) {
    return text + "/>\n";
  }
  return text + '>' + body + "</testcase>\n";
}

std::string junit_document(const std::vector<test_record>& records, const run_plan& plan,
                           std::chrono::nanoseconds elapsed) {
  std::size_t failures = 0;
  std::size_t skipped = 0;
  std::size_t total = 0;
  std::string cases;
  for (const test_record& record : records) {
    ++total;
    failures += is_failure(record.result) ? 1 : 0;
    skipped += record.result == outcome::ignored ? 1 : 0;
    cases += testcase_element(record, plan);
  }
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  text += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
          std::to_string(failures) + "\" tests=\"" + std::to_string(total) + "\" skipped=\"" +
          std::to_string(skipped) + "\" time=\"" + text::decimal_seconds(elapsed) + "\">\n";
  text += cases;
  text += "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";
  return text;
}

}  // namespace

void junit_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += listing_text(listed->tests);
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    records.push_back(finished->record);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    // The document is not out yet (a crash ends the run): every test finished so far, the crashed
    // one as a failure. The run's time is unknown here.
    std::vector<test_record> with_crash = records;
    with_crash.push_back(test_record{.test = crashed->test,
                                     .result = outcome::failed,
                                     .message = std::string(crash_cause(*crashed)),
                                     .output = std::string(crashed->output)});
    out += junit_document(with_crash, *plan, {});
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    out += junit_document(records, *plan, done->elapsed);
  }
}

}  // namespace harness::impl
