/*
 * Builds the table of time limits by starting from the defaults and replacing the entry of each
 * kind whose environment variable is set. parse_limit reads a single "WARN,CRITICAL" text, and the
 * first one it rejects ends the whole call with a message, so a partly overridden table is never
 * returned.
 */
#include "plan/time_limits.hpp"

#include <optional>

#include "cli/number.hpp"

namespace harness::impl {

namespace {

using std::chrono::milliseconds;

// Both halves must parse, and equal limits are accepted: "50,50" is valid, while "100,50" and "50"
// give nothing.
std::optional<time_limit> parse_limit(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) {
    return std::nullopt;
  }
  const auto warn = parse_decimal(std::string_view(text).substr(0, comma));
  const auto critical = parse_decimal(std::string_view(text).substr(comma + 1));
  const auto* w = std::get_if<std::uint64_t>(&warn);
  const auto* c = std::get_if<std::uint64_t>(&critical);
  if (w == nullptr || c == nullptr || *w > *c) {
    return std::nullopt;
  }
  return time_limit{.warn = milliseconds(*w), .critical = milliseconds(*c)};
}

}  // namespace

// The rows must stay in the order of test_kind's values, because limit_for and time_limits_from
// index the array by kind.
time_limits default_time_limits() {
  return {{
      {.warn = milliseconds(50), .critical = milliseconds(100)},       // unit
      {.warn = milliseconds(500), .critical = milliseconds(1000)},     // integration
      {.warn = milliseconds(20000), .critical = milliseconds(60000)},  // doc
      {.warn = milliseconds(50), .critical = milliseconds(100)},       // other
  }};
}

std::variant<time_limits, std::string> time_limits_from(const environment& env) {
  time_limits limits = default_time_limits();
  // Each row ties a variable's name, for the message, to its value and to the slot it overrides.
  // The kind "other" has no row and so keeps its default.
  const struct {
    const char* name;
    const std::optional<std::string>& value;
    test_kind kind;
  } variables[] = {
      {"HARNESS_TEST_TIME_UNIT", env.time_unit, test_kind::unit},
      {"HARNESS_TEST_TIME_INTEGRATION", env.time_integration, test_kind::integration},
      {"HARNESS_TEST_TIME_DOCTEST", env.time_doctest, test_kind::doc},
  };
  for (const auto& variable : variables) {
    if (!variable.value) {
      continue;
    }
    const auto limit = parse_limit(*variable.value);
    if (!limit) {
      return std::string(variable.name) + " is `" + *variable.value +
             "`, should be WARN_MS,CRITICAL_MS with WARN_MS <= CRITICAL_MS";
    }
    limits[static_cast<std::size_t>(variable.kind)] = *limit;
  }
  return limits;
}

}  // namespace harness::impl
