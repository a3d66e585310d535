#pragma once

#include <array>
#include <chrono>
#include <string>

#include "base/result.hpp"
#include "harness/descriptor.hpp"
#include "plan/environment.hpp"

namespace harness::impl {

/// Over `warn` the timing display highlights a test's time; over `critical`, --ensure-time fails
/// it.
struct time_limit {
  std::chrono::milliseconds warn{};
  std::chrono::milliseconds critical{};
};

/// One limit per test kind, indexed by test_kind.
using time_limits = std::array<time_limit, test_kind_count>;

inline const time_limit& limit_for(const time_limits& limits, test_kind kind) {
  return limits[static_cast<std::size_t>(kind)];
}

/// The limits without any variable: unit tests are expected to be quick, integration tests to
/// touch real resources.
time_limits default_time_limits();

/// The defaults, overridden by HARNESS_TEST_TIME_UNIT / _INTEGRATION / _DOCTEST as
/// "WARN_MS,CRITICAL_MS". A malformed variable is a `main_thread` error.
result<time_limits> time_limits_from(const environment& env);

}  // namespace harness::impl
