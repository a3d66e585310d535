#include "report/listing.hpp"

#include "events/outcome_rules.hpp"
#include "report/json_writer.hpp"
#include "selection/tags.hpp"
#include "text/numbers.hpp"

namespace harness::impl {

namespace {

void put_discovered_line(const test_descriptor& test, text::sink out) {
  const source_span& span = test.span;
  json_object line(out);
  line.string("type", "test").string("event", "discovered").string("name", test.name);
  line.string("kind", kind_name(test.kind));
  // Only a tagged test has the field, so that the listings of untagged programs stay as they were.
  if (!test.tags.empty()) {
    line.strings("tags", tag_list(test.tags));
  }
  line.boolean("ignore", test.ignore);
  line.string("ignore_message", test.ignore_message.value_or(""));
  line.string("source_path", test.source_file);
  line.number("start_line", span.start_line).number("start_col", span.start_column);
  line.number("end_line", span.end_line).number("end_col", span.end_column);
  line.end();
  out.put("\n");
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
  const text::sink out = text::string_sink(text);
  for (const test_descriptor* test : tests) {
    put_discovered_line(*test, out);
  }
  // The harness has no benchmarks; the field keeps the counts of the plain listing.
  json_object closing(out);
  closing.string("type", "suite").string("event", "completed").number("tests", tests.size());
  closing.number("benchmarks", 0);
  closing.end();
  out.put("\n");
  return text;
}

}  // namespace harness::impl
