#pragma once

#include <chrono>
#include <cstddef>

#include "plan/time_limits.hpp"

namespace harness::impl {

/// What the reporters read of the run plan, copied once when they are made: a reporter sees these
/// and nothing else of how the run was asked for.
struct report_settings {
  bool colour = false;
  /// Passing tests' output is shown too (--show-output).
  bool show_output = false;
  /// Each test's time is shown (--report-time).
  bool report_time = false;
  /// Tests run at the same time; with one, a test's console line is begun when it starts.
  std::size_t threads = 1;
  /// Past a limit's warn time, a shown time is highlighted.
  time_limits limits = default_time_limits();
  /// How long a test runs before it is reported as long-running.
  std::chrono::milliseconds long_running_after = std::chrono::seconds(60);
};

}  // namespace harness::impl
