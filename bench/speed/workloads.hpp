#pragma once

// The work of one test of each speed workload, compiled once and called by every framework's
// tests, so that the frameworks differ only in how they declare, run and check them.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace speed {

/// Busy-waits on steady_clock for `microseconds` of wall time; returns the clock reads it made
/// (always at least one), so that the loop cannot be optimised away.
std::uint64_t spin_for(std::int64_t microseconds);

/// Sleeps for `milliseconds`; returns the microseconds that actually passed.
std::int64_t sleep_for(std::int64_t milliseconds);

/// Creates `count` files in `directory`, writes a line to each, reads each size back and removes
/// them; returns how many had the size written.
int churn_files(const std::filesystem::path& directory, int count);

/// churn_files in a directory of its own under the system's temporary directory, named after the
/// test and this process, and removed afterwards: what a test does without a framework's help.
int churn_files_in_new_directory(std::string_view test_name, int count);

/// Writes `count` numbered lines of test `test` to std::cout; returns `count` if the stream is
/// still good afterwards, -1 otherwise.
int print_lines(int test, int count);

}  // namespace speed
