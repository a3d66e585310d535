#pragma once

#include <optional>
#include <vector>

#include "base/result.hpp"
#include "plan/run_plan.hpp"
#include "report/fan_out.hpp"

namespace harness::impl {

/// The console report as the plan's format makes it.
channel console_channel(const run_plan& plan);

/// Every destination the plan asks a run's report for: the console, and the log file and the
/// JUnit file when asked for. A file that cannot be created is a `plain` error.
result<std::vector<channel>> open_channels(const run_plan& plan);

}  // namespace harness::impl
