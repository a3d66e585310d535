#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Numbers as the reports write them.
namespace harness::impl::text {

/// A duration in seconds as a decimal number that JSON and XML both read, e.g. "0.25", "3",
/// "0.000000001"; independent of the C locale. Negative durations read as 0.
std::string decimal_seconds(std::chrono::nanoseconds duration);

/// Room for any of the numbers below written into a caller's buffer.
using number_buffer = char[48];

/// `value` in decimal, written into `buffer`; allocates nothing.
std::string_view decimal_text(number_buffer& buffer, std::uint64_t value) noexcept;

/// `decimal_seconds`, written into `buffer`; allocates nothing.
std::string_view decimal_seconds_text(number_buffer& buffer,
                                      std::chrono::nanoseconds duration) noexcept;

/// Seconds with `decimals` decimals (0 to 9), rounded half up, e.g. "0.25", as the console
/// reports show times; written into `buffer`, allocating nothing. Negative durations read as 0.
std::string_view seconds_text(number_buffer& buffer, std::chrono::nanoseconds duration,
                              int decimals) noexcept;

/// "1 test", "0 tests", "2 benchmarks": the count and the noun, plural unless the count is 1.
std::string counted(std::size_t count, std::string_view noun);

}  // namespace harness::impl::text
