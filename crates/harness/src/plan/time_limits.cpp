/*
 * Starts from built-in limits and replaces those whose environment variable holds a valid pair;
 * the first malformed variable ends the work with an error instead of a partly overridden table.
 */
#include "plan/time_limits.hpp"

#include <optional>

#include "cli/number.hpp"

namespace harness::impl {

namespace {

using std::chrono::milliseconds;

std::optional<time_limit> parse_limit(const std::string& text) {
  const auto comma = text.find(',');
  if (comma == std::string::npos) {
    return std::nullopt;
  }
  const auto w = decimal_value(std::string_view(text).substr(0, comma));
  const auto c = decimal_value(std::string_view(text).substr(comma + 1));
  // Equal values pass, so "100,100" is accepted, while "200,100" is refused because its warning
  // would come after its critical limit.
  if (!w || !c || *w > *c) {
    return std::nullopt;
  }
  return time_limit{.warn = milliseconds(*w), .critical = milliseconds(*c)};
}

}  // namespace

time_limits default_time_limits() {
  // The rows must stand in the order of test_kind's values, since limit_for and the override below
  // index the array by the casted kind.
  return {{
      {.warn = milliseconds(50), .critical = milliseconds(100)},       // unit
      {.warn = milliseconds(500), .critical = milliseconds(1000)},     // integration
      {.warn = milliseconds(20000), .critical = milliseconds(60000)},  // doc
      {.warn = milliseconds(50), .critical = milliseconds(100)},       // other
  }};
}

result<time_limits> time_limits_from(const environment& env) {
  time_limits limits = default_time_limits();
  const struct {
    const char* name;
    // A reference into `env`, which outlives this table, so no string is copied.
    const std::optional<std::string>& value;
    test_kind kind;
  } variables[] = {
      {"HARNESS_TEST_TIME_UNIT", env.time_unit, test_kind::unit},
      {"HARNESS_TEST_TIME_INTEGRATION", env.time_integration, test_kind::integration},
      {"HARNESS_TEST_TIME_DOCTEST", env.time_doctest, test_kind::doc},
  };
  for (const auto& variable : variables) {
    // An unset variable leaves the default of its kind in place.
    if (!variable.value) {
      continue;
    }
    const auto limit = parse_limit(*variable.value);
    if (!limit) {
      return main_thread_error(std::string(variable.name) + " is `" + *variable.value +
                               "`, should be WARN_MS,CRITICAL_MS with WARN_MS <= CRITICAL_MS");
    }
    limits[static_cast<std::size_t>(variable.kind)] = *limit;
  }
  return limits;
}

}  // namespace harness::impl
