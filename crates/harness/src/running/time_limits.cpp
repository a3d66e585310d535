/*
 * Builds the time limits by laying the values from `env` over built-in defaults. Each set value
 * goes through the parser in turn, and the first malformed one ends the work with a message
 * instead of the array, so a caller never sees partly applied limits.
 */
#include "running/time_limits.hpp"

#include <optional>

namespace harness::impl {

namespace {

using std::chrono::milliseconds;

// Splits at the first comma: "50,100" gives 50 ms and 100 ms. Equal limits pass, while "100,50" is
// refused because the warning would come after the critical limit.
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
  return time_limit{milliseconds(*w), milliseconds(*c)};
}

}  // namespace

std::variant<std::array<time_limit, 4>, std::string> time_limits_from(const environment& env) {
  // Unit tests are expected to be quick, integration tests to touch real resources.
  std::array<time_limit, 4> limits{{
      {milliseconds(50), milliseconds(100)},       // unit
      {milliseconds(500), milliseconds(1000)},     // integration
      {milliseconds(20000), milliseconds(60000)},  // doc
      {milliseconds(50), milliseconds(100)},       // other
  }};
  // `value` is a reference into `env`, so nothing is copied.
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
    // The kind's numeric value is the index, so the defaults above must stay in the enumerators'
    // order.
    limits[static_cast<std::size_t>(variable.kind)] = *limit;
  }
  return limits;
}

}  // namespace harness::impl
