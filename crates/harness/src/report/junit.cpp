#include <algorithm>
#include <vector>

#include "report/crash_completion.hpp"
#include "report/machine_text.hpp"
#include "report/reporter.hpp"

// JUnit XML in the shape Jenkins and GitLab read. The root element carries the totals, so the
// reporter keeps every record and writes the whole document when the run ends:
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

bool is_failure(outcome result) {
  return result == outcome::failed || result == outcome::time_limit_failed;
}

std::string failure_message(const test_record& record) {
  if (record.result == outcome::time_limit_failed) {
    return record.message.empty() ? "time limit exceeded"
                                  : "time limit exceeded: " + record.message;
  }
  return record.message.empty() ? "failed" : record.message;
}

std::string testcase_element(const test_record& record, const report_settings& settings) {
  std::string text = "<testcase classname=\"" + std::string(kind_name(record.test->kind)) +
                     "\" name=\"" + xml_attribute(record.test->name) + "\" time=\"" +
                     decimal_seconds(record.result == outcome::ignored ? std::chrono::nanoseconds{}
                                                                       : record.duration) +
                     '"';
  std::string body;
  if (is_failure(record.result)) {
    body += "<failure message=\"" + xml_attribute(failure_message(record)) + "\" type=\"assert\"/>";
  } else if (record.result == outcome::ignored) {
    body += record.message.empty() ? "<skipped/>"
                                   : "<skipped message=\"" + xml_attribute(record.message) + "\"/>";
  }
  const bool show_output =
      is_failure(record.result) || (record.result == outcome::passed && settings.show_output);
  if (show_output && !record.output.empty()) {
    body += "<system-out>" + xml_text(record.output) + "</system-out>";
  }
  if (body.empty()) {
    return text + "/>\n";
  }
  return text + '>' + body + "</testcase>\n";
}

std::string junit_document(const std::vector<test_record>& records, const report_settings& settings,
                           std::chrono::nanoseconds elapsed) {
  const auto count = [&](auto predicate) {
    return std::to_string(std::count_if(records.begin(), records.end(),
                                        [&](const test_record& r) { return predicate(r.result); }));
  };
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  text += "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
          count(is_failure) + "\" tests=\"" + std::to_string(records.size()) + "\" skipped=\"" +
          count([](outcome o) { return o == outcome::ignored; }) + "\" time=\"" +
          decimal_seconds(elapsed) + "\">\n";
  for (const test_record& record : records) {
    text += testcase_element(record, settings);
  }
  text += "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";
  return text;
}

}  // namespace

void junit_reporter::handle(const event& e, std::string& out) {
  if (const auto* finished = std::get_if<test_finished>(&e)) {
    records.push_back(finished->record);
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    out += junit_document(records, settings, done->elapsed);
    document_written = true;
  }
}

std::string junit_crash_completion(const junit_reporter& reporter, const test_record& crashed,
                                   std::chrono::nanoseconds elapsed) {
  if (reporter.document_written) {
    return {};
  }
  std::vector<test_record> records = reporter.records;
  test_record& last = records.emplace_back(crashed);
  last.result = outcome::failed;
  if (last.message.empty()) {
    last.message = crash_message;
  }
  return junit_document(records, reporter.settings, elapsed);
}

}  // namespace harness::impl
