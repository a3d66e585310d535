// The README's example of display names and tags, compiled and run by the consumer build so that
// what the README shows keeps working.
#include <string>
#include <string_view>

#include "harness/harness.hpp"

namespace {

bool valid_option_name(std::string_view name) {
  return name.size() > 2 && name.starts_with("--");
}

struct parser {
  std::string input;
};

struct parse_case {
  std::string_view label;
  std::string_view text;
  int value;
};

constexpr parse_case parse_cases[] = {{"zero", "0", 0}, {"negative", "-12", -12}};

}  // namespace

// Example: display names
HARNESS_TEST_NAMED("Valid option names", "[cli][parse]") {
  harness::check(valid_option_name("--list"));
}

HARNESS_FIXTURE_TEST_NAMED("Parser.StartsEmpty", parser) {
  harness::check(input.empty());
}

HARNESS_TABLE_TEST_NAMED("Parses numbers", parse_cases, "[parse]") {
  harness::check_eq(std::stoi(std::string(row.text)), row.value);
}
// runs "Parses numbers::zero" and "Parses numbers::negative"; select one with
// `named_tests --exact "Valid option names"`, a part of names with `named_tests "Parses n"`
// End

HARNESS_MAIN()
