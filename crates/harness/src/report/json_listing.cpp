/*
 * Renders a list of tests as JSON Lines, one object per test in the order given and then a closing
 * total, all returned as one string.
 */
#include "report/json_listing.hpp"

#include "report/machine_text.hpp"

namespace harness::impl {

namespace {

// `json_string` supplies its own quotes; the kind goes between literal ones unescaped, so its
// names must need no escaping.
std::string discovered_line(const test_descriptor& test) {
  const source_span& span = test.span;
  // An absent ignore message becomes "", so only "ignore" tells whether the test is ignored.
  return "{\"type\":\"test\",\"event\":\"discovered\",\"name\":" + json_string(test.name) +
         ",\"kind\":\"" + std::string(kind_name(test.kind)) +
         "\",\"ignore\":" + (test.ignore ? "true" : "false") +
         ",\"ignore_message\":" + json_string(test.ignore_message.value_or("")) +
         ",\"source_path\":" + json_string(test.source_file) +
         ",\"start_line\":" + std::to_string(span.start_line) +
         ",\"start_col\":" + std::to_string(span.start_column) +
         ",\"end_line\":" + std::to_string(span.end_line) +
         ",\"end_col\":" + std::to_string(span.end_column) + "}\n";
}

}  // namespace

// Pointers must not be null; an empty span still gives the closing line, with "tests":0.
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
