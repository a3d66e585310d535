#include <algorithm>
#include <string_view>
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
//   <testcase classname="CLASS" name="NAME" time="SECONDS"/>                 (passed)
//   <testcase ...><failure message="FIRST LINE" type="KIND">MESSAGE</failure>
//     <system-out>OUT</system-out></testcase>                                 (failed)
//   <testcase ...><skipped message="M"/></testcase>                          (ignored)
//   <testcase ...><flakyFailure message="M" type="KIND"><system-out>OUT</system-out>
//     </flakyFailure></testcase>              (passed on a later try: one per failed try)
//   <testcase ...><failure ...>LAST</failure><rerunFailure ...>...</rerunFailure>
//     <system-out>OUT</system-out></testcase>  (failed every try: one per earlier try)
//   <system-out/>
//   <system-err/>
//   </testsuite>
//   </testsuites>
//
// CLASS is the declaring source file as a dotted name (crates/app/tests/logging_tests.cpp gives
// crates.app.tests.logging_tests), which CI systems show as the test's package and class. A
// failure's message attribute is the first line of its message, which is what the systems show in
// their lists; the whole message is the element's text, and the test's whole captured output its
// system-out. KIND says what failed: check, exception, note (the harness's own verdict), crash or
// timeout. Captured output is escaped rather than put in CDATA, which cannot hold "]]>" as it is.
namespace harness::impl {

namespace {

std::string_view failure_type(failure_kind kind) {
  switch (kind) {
    case failure_kind::exception:
      return "exception";
    case failure_kind::note:
      return "note";
    case failure_kind::crash:
      return "crash";
    case failure_kind::timeout:
      return "timeout";
    case failure_kind::none:
    case failure_kind::check:
      break;
  }
  return "check";
}

std::string failure_text(const test_record& record) {
  if (record.result == outcome::time_limit_failed) {
    // A test killed at its limit (in isolation) says which limit it ran over.
    return record.message.empty() ? "time limit exceeded"
                                  : "time limit exceeded: " + record.message;
  }
  if (!record.failure_message.empty()) {
    return record.failure_message;
  }
  return record.message.empty() ? "failed" : record.message;
}

std::string failure_element(const test_record& record) {
  const std::string text = failure_text(record);
  const std::string first_line = text.substr(0, text.find('\n'));
  const failure_kind kind =
      record.result == outcome::time_limit_failed ? failure_kind::timeout : record.failure;
  return "<failure message=\"" + text::xml_attribute(first_line) + "\" type=\"" +
         std::string(failure_type(kind)) + "\">" + text::xml_text(text) + "</failure>";
}

// The earlier failed tries of a test that ran again, as Maven Surefire writes reruns and CI
// servers read them: <flakyFailure> inside a test that passed in the end, <rerunFailure> after
// the <failure> of one that never did; each with what failed and that try's output.
std::string earlier_tries_elements(const test_record& record) {
  const std::string element = record.result == outcome::passed ? "flakyFailure" : "rerunFailure";
  std::string text;
  for (const test_record& earlier : record.failed_tries) {
    const std::string message = failure_text(earlier);
    const failure_kind kind =
        earlier.result == outcome::time_limit_failed ? failure_kind::timeout : earlier.failure;
    text += '<' + element + " message=\"" +
            text::xml_attribute(message.substr(0, message.find('\n'))) + "\" type=\"" +
            std::string(failure_type(kind)) + "\">";
    if (!earlier.output.empty()) {
      text += "<system-out>" + text::xml_text(earlier.output) + "</system-out>";
    }
    text += "</" + element + '>';
  }
  return text;
}

/// The class name of `source_file`: the path without its extension, its parts joined with dots
/// whichever separator it uses, each part written by `put_part`; "test" when there is no path.
void put_class_name(std::string_view source_file, text::sink out,
                    void (*put_part)(std::string_view, text::sink)) {
  const std::size_t separator = source_file.find_last_of("/\\");
  const std::size_t file_name = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = source_file.rfind('.');
  std::string_view rest =
      dot != std::string_view::npos && dot > file_name ? source_file.substr(0, dot) : source_file;
  bool named = false;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of("/\\"), rest.size());
    const std::string_view part = rest.substr(0, end);
    // Absolute and relative prefixes ("/", "./", "../") name no package.
    if (!part.empty() && part != "." && part != "..") {
      if (named) {
        out.put(".");
      }
      put_part(part, out);
      named = true;
    }
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  if (!named) {
    out.put("test");
  }
}

}  // namespace

void put_junit_class_name(std::string_view source_file, text::sink out) {
  put_class_name(source_file, out, text::put_xml_attribute);
}

std::string junit_class_name(std::string_view source_file) {
  std::string name;
  put_class_name(source_file, text::string_sink(name),
                 [](std::string_view part, text::sink out) { out.put(part); });
  return name;
}

namespace {

/// Appends the test case to `out`; the output goes straight in, escaped, since it may be as long
/// as the output limit.
void add_testcase_element(const test_record& record, const run_plan& plan, std::string& out) {
  out += "<testcase classname=\"" +
         text::xml_attribute(junit_class_name(record.test->source_file)) + "\" name=\"" +
         text::xml_attribute(record.test->name) + "\" time=\"" +
         text::decimal_seconds(record.result == outcome::ignored ? std::chrono::nanoseconds{}
                                                                 : record.duration) +
         '"';
  const bool with_output = output_shown(record.result, plan.show_output) && !record.output.empty();
  if (!is_failure(record.result) && record.result != outcome::ignored && !with_output &&
      record.failed_tries.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  if (is_failure(record.result)) {
    out += failure_element(record);
  }
  out += earlier_tries_elements(record);
  if (record.result == outcome::ignored) {
    out += record.message.empty()
               ? "<skipped/>"
               : "<skipped message=\"" + text::xml_attribute(record.message) + "\"/>";
  }
  if (with_output) {
    out.reserve(out.size() + record.output.size() + 4096);
    out += "<system-out>";
    text::put_xml_text(record.output, text::string_sink(out));
    out += "</system-out>";
  }
  out += "</testcase>\n";
}

struct suite_totals {
  std::size_t failures = 0;
  std::size_t tests = 0;
  std::size_t skipped = 0;
};

void put_document_start(text::sink out, const suite_totals& totals, std::string_view seconds) {
  text::number_buffer number;
  out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n");
  out.put("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"");
  out.put(text::decimal_text(number, totals.failures));
  out.put("\" tests=\"");
  out.put(text::decimal_text(number, totals.tests));
  out.put("\" skipped=\"");
  out.put(text::decimal_text(number, totals.skipped));
  out.put("\" time=\"");
  out.put(seconds);
  out.put("\">\n");
}

constexpr std::string_view document_end =
    "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";

/// A test the run was cut short by: a failure with the cause, and its output.
void put_blamed_case(text::sink out, const test_crashed& crashed) {
  const std::string_view cause = crash_cause(crashed);
  out.put("<testcase classname=\"");
  put_junit_class_name(crashed.test->source_file, out);
  out.put("\" name=\"");
  text::put_xml_attribute(crashed.test->name, out);
  out.put("\" time=\"0\"><failure message=\"");
  text::put_xml_attribute(cause.substr(0, cause.find('\n')), out);
  out.put("\" type=\"crash\">");
  text::put_xml_text(cause, out);
  out.put("</failure>");
  if (!crashed.output.empty()) {
    out.put("<system-out>");
    for_each_output_piece(crashed.output,
                          [&](std::string_view piece) { text::put_xml_text(piece, out); });
    out.put("</system-out>");
  }
  out.put("</testcase>\n");
}

}  // namespace

void junit_reporter::handle(const event& e, std::string& out) {
  if (const auto* listed = std::get_if<tests_listed>(&e)) {
    out += listing_text(listed->tests);
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const test_record& record = finished->record;
    ++total;
    failures += is_failure(record.result) ? 1 : 0;
    skipped += record.result == outcome::ignored ? 1 : 0;
    add_testcase_element(record, *plan, cases);
  } else if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    // The document is not out yet (a crash ends the run): every test finished so far, the crashed
    // one as a failure. The run's time is unknown here.
    handle_crash(*this, *crashed, out);
  } else if (const auto* done = std::get_if<run_finished>(&e)) {
    const text::sink to = text::string_sink(out);
    put_document_start(to, {.failures = failures, .tests = total, .skipped = skipped},
                       text::decimal_seconds(done->elapsed));
    out += cases;
    out += document_end;
  }
}

void junit_reporter::cut_short(const cut_short_run& run, text::sink out) {
  text::number_buffer seconds;
  put_document_start(out,
                     {.failures = failures + run.blamed.size(),
                      .tests = total + run.blamed.size(),
                      .skipped = skipped},
                     text::decimal_seconds_text(seconds, run.elapsed));
  out.put(cases);
  for (const test_crashed& crashed : run.blamed) {
    put_blamed_case(out, crashed);
  }
  out.put(document_end);
}

}  // namespace harness::impl
