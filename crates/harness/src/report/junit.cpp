#include <algorithm>
#include <string_view>
#include <vector>

#include "events/outcome_rules.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "report/test_view.hpp"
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

std::string_view failure_type(const test_view& test) {
  if (test.result == outcome::time_limit_failed) {
    return "timeout";
  }
  switch (test.failure) {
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

/// What a failure says, in two pieces so that nothing is joined: `first` then `second`.
struct failure_text {
  std::string_view first{};
  std::string_view second{};
};

failure_text failure_text_of(const test_view& test) {
  if (test.result == outcome::time_limit_failed) {
    // A test killed at its limit (in isolation) says which limit it ran over.
    return test.message.empty() ? failure_text{"time limit exceeded"}
                                : failure_text{"time limit exceeded: ", test.message};
  }
  if (!test.failure_message.empty()) {
    return {test.failure_message};
  }
  return {test.message.empty() ? std::string_view("failed") : test.message};
}

/// message="FIRST LINE" type="KIND"
void put_failure_attributes(const test_view& test, const failure_text& said, text::sink out) {
  out.put(" message=\"");
  const std::size_t end = said.first.find('\n');
  text::put_xml_attribute(said.first.substr(0, end), out);
  if (end == std::string_view::npos) {
    text::put_xml_attribute(said.second.substr(0, said.second.find('\n')), out);
  }
  out.put("\" type=\"");
  out.put(failure_type(test));
  out.put("\"");
}

void put_failure_element(const test_view& test, text::sink out) {
  const failure_text said = failure_text_of(test);
  out.put("<failure");
  put_failure_attributes(test, said, out);
  out.put(">");
  text::put_xml_text(said.first, out);
  text::put_xml_text(said.second, out);
  out.put("</failure>");
}

// The earlier failed tries of a test that ran again, as Maven Surefire writes reruns and CI
// servers read them: <flakyFailure> inside a test that passed in the end, <rerunFailure> after
// the <failure> of one that never did; each with what failed and that try's output.
void put_earlier_tries(const test_view& test, text::sink out) {
  const std::string_view element = test.result == outcome::passed ? "flakyFailure" : "rerunFailure";
  for (const test_record& earlier_record : test.failed_tries) {
    const test_view earlier = view_of(earlier_record);
    out.put("<");
    out.put(element);
    put_failure_attributes(earlier, failure_text_of(earlier), out);
    out.put(">");
    if (!earlier.output.empty()) {
      out.put("<system-out>");
      text::put_xml_text(earlier_record.output, out);
      out.put("</system-out>");
    }
    out.put("</");
    out.put(element);
    out.put(">");
  }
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

/// The test case of a finished test, or of one the run was cut short by (failed by a crash, time
/// 0). The output goes straight in, escaped, since it may be as long as the output limit.
void put_testcase(const test_view& test, const report_settings& settings, text::sink out) {
  text::number_buffer seconds;
  out.put("<testcase classname=\"");
  put_junit_class_name(test.test->source_file, out);
  out.put("\" name=\"");
  text::put_xml_attribute(test.test->name, out);
  out.put("\" time=\"");
  out.put(text::decimal_seconds_text(seconds,
                                     test.result == outcome::ignored
                                         ? std::chrono::nanoseconds{}
                                         : test.duration.value_or(std::chrono::nanoseconds{})));
  out.put("\"");
  const bool with_output = output_shown(test.result, settings.show_output) && !test.output.empty();
  if (!is_failure(test.result) && test.result != outcome::ignored && !with_output &&
      test.failed_tries.empty()) {
    out.put("/>\n");
    return;
  }
  out.put(">");
  if (is_failure(test.result)) {
    put_failure_element(test, out);
  }
  put_earlier_tries(test, out);
  if (test.result == outcome::ignored) {
    if (test.message.empty()) {
      out.put("<skipped/>");
    } else {
      out.put("<skipped message=\"");
      text::put_xml_attribute(test.message, out);
      out.put("\"/>");
    }
  }
  if (with_output) {
    out.put("<system-out>");
    for_each_output_piece(test.output,
                          [&](std::string_view piece) { text::put_xml_text(piece, out); });
    out.put("</system-out>");
  }
  out.put("</testcase>\n");
}

struct suite_totals {
  std::size_t failures = 0;
  std::size_t tests = 0;
  std::size_t skipped = 0;
};

void put_document_start(text::sink out, const suite_totals& totals,
                        std::chrono::nanoseconds elapsed) {
  text::number_buffer number;
  out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n");
  out.put("<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"");
  out.put(text::decimal_text(number, totals.failures));
  out.put("\" tests=\"");
  out.put(text::decimal_text(number, totals.tests));
  out.put("\" skipped=\"");
  out.put(text::decimal_text(number, totals.skipped));
  out.put("\" time=\"");
  out.put(text::decimal_seconds_text(number, elapsed));
  out.put("\">\n");
}

constexpr std::string_view document_end =
    "<system-out/>\n<system-err/>\n</testsuite>\n</testsuites>\n";

}  // namespace

void junit_reporter::on(const tests_listed& listed, text::sink out) {
  out.put(listing_text(listed.tests));
}

void junit_reporter::on(const test_finished& finished, text::sink /*out*/) {
  const test_record& record = finished.record;
  ++total;
  failures += is_failure(record.result) ? 1 : 0;
  skipped += record.result == outcome::ignored ? 1 : 0;
  if (!record.output.empty()) {
    // Grown once for an output as long as the limit, not doubled along it.
    cases.reserve(cases.size() + record.output.size() + 4096);
  }
  put_testcase(view_of(record), settings, text::string_sink(cases));
}

void junit_reporter::on(const run_finished& done, text::sink out) {
  put_document_start(out, {.failures = failures, .tests = total, .skipped = skipped}, done.elapsed);
  out.put(cases);
  out.put(document_end);
}

// The document is not out yet when a run is cut short: every test finished so far, then each
// blamed one as a failure.
void junit_reporter::on(const cut_short_run& run, text::sink out) {
  put_document_start(out,
                     {.failures = failures + run.blamed.size(),
                      .tests = total + run.blamed.size(),
                      .skipped = skipped},
                     run.elapsed);
  out.put(cases);
  for (const test_crashed& crashed : run.blamed) {
    put_testcase(view_of(crashed), settings, out);
  }
  out.put(document_end);
}

}  // namespace harness::impl
