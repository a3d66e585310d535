/*
 * Renders a set of tests as one string, either as plain lines closed by a counts line or as JSON
 * Lines closed by a suite object. Both functions walk the span in the order given and keep no
 * state, so order and selection are the caller's affair. An empty span still yields the closing
 * line.
 */
#include "report/listing.hpp"

#include "events/outcome_rules.hpp"
#include "text/escape.hpp"
#include "text/numbers.hpp"

namespace harness::impl {

namespace {

std::string discovered_line(const test_descriptor& test) {
  const source_span& span = test.span;
  // text::json_string has to supply the quotes itself, as none are written around its values here;
  // the kind is quoted in place, so its words must need no escaping.
  return "{\"type\":\"test\",\"event\":\"discovered\",\"name\":" + text::json_string(test.name) +
         ",\"kind\":\"" + std::string(kind_name(test.kind)) +
         "\",\"ignore\":" + (test.ignore ? "true" : "false") +
         ",\"ignore_message\":" + text::json_string(test.ignore_message.value_or("")) +
         ",\"source_path\":" + text::json_string(test.source_file) +
         ",\"start_line\":" + std::to_string(span.start_line) +
         ",\"start_col\":" + std::to_string(span.start_column) +
         ",\"end_line\":" + std::to_string(span.end_line) +
         ",\"end_col\":" + std::to_string(span.end_column) + "}\n";
}

}  // namespace

std::string listing_text(std::span<const test_descriptor* const> tests) {
  std::string out;
  for (const test_descriptor* test : tests) {
    out += test->name;
    out += ": test\n";
  }
  // With no tests the output is the counts line alone, without a blank line before it.
  if (!tests.empty()) {
    out += '\n';
  }
  // The harness has no benchmarks, so their count is always 0.
  out += text::counted(tests.size(), "test") + ", " + text::counted(0, "benchmark") + "\n";
  return out;
}

std::string json_listing_text(std::span<const test_descriptor* const> tests) {
  std::string text;
  for (const test_descriptor* test : tests) {
    text += discovered_line(*test);
  }
  // The harness has no benchmarks; the field keeps the counts of the plain listing.
  return text +
         "{\"type\":\"suite\",\"event\":\"completed\",\"tests\":" + std::to_string(tests.size()) +
         ",\"benchmarks\":0}\n";
}

}  // namespace harness::impl
