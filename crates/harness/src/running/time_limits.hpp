#pragma once

#include <array>
#include <string>
#include <variant>

#include "cli/options.hpp"
#include "report/events.hpp"

namespace harness::impl {

/// Per-kind warn and critical limits, indexed by test_kind: the defaults, overridden by
/// HARNESS_TEST_TIME_UNIT / _INTEGRATION / _DOCTEST as "WARN_MS,CRITICAL_MS". A malformed
/// variable gives the message to stop the run with.
std::variant<std::array<time_limit, 4>, std::string> time_limits_from(const environment& env);

}  // namespace harness::impl
