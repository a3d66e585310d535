/*
 * Writes counts and durations as decimal text, durations by integer arithmetic alone, so no digit
 * is lost to floating point. The functions that take a buffer return a view into it, which holds
 * only until the buffer is reused or goes away. `decimal_seconds` therefore copies its view into a
 * string.
 */
#include "text/numbers.hpp"

#include <charconv>
#include <cstdint>

namespace harness::impl::text {

std::string_view decimal_text(number_buffer& buffer, std::uint64_t value) noexcept {
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, static_cast<std::size_t>(written.ptr - buffer)};
}

std::string_view decimal_seconds_text(number_buffer& buffer,
                                      std::chrono::nanoseconds duration) noexcept {
  const std::uint64_t nanoseconds =
      duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
  constexpr std::uint64_t per_second = 1'000'000'000;
  char* end = std::to_chars(buffer, buffer + sizeof buffer, nanoseconds / per_second).ptr;
  std::uint64_t fraction = nanoseconds % per_second;
  if (fraction != 0) {
    *end++ = '.';
    int digits = 9;
    // Drops trailing zeros: 250'000'000 shrinks to 25 and `digits` to 2. The loop ends because
    // `fraction` is not zero.
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    char* const first = end;
    end += digits;
    // Filling from the last digit backwards leaves leading zeros in place: 1 ns takes all nine
    // digits, "000000001".
    for (char* at = end; at != first; fraction /= 10) {
      *--at = static_cast<char>('0' + fraction % 10);
    }
  }
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::string_view seconds_text(number_buffer& buffer, std::chrono::nanoseconds duration,
                              int decimals) noexcept {
  const std::uint64_t nanoseconds =
      duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
  const int places = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  std::uint64_t unit = 1'000'000'000;  // nanoseconds per last shown digit
  std::uint64_t per_second = 1;
  for (int i = 0; i < places; ++i) {
    unit /= 10;
    per_second *= 10;
  }
  // Half a unit is added before dividing, so a carry reaches the whole seconds: 1'995'000'000 ns
  // with two decimals makes 200 units, "2.00".
  const std::uint64_t units = (nanoseconds + unit / 2) / unit;
  char* end = std::to_chars(buffer, buffer + sizeof buffer, units / per_second).ptr;
  if (places > 0) {
    *end++ = '.';
    std::uint64_t fraction = units % per_second;
    char* const first = end;
    end += places;
    for (char* at = end; at != first; fraction /= 10) {
      *--at = static_cast<char>('0' + fraction % 10);
    }
  }
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::string decimal_seconds(std::chrono::nanoseconds duration) {
  number_buffer buffer;
  return std::string(decimal_seconds_text(buffer, duration));
}

std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  if (count != 1) {
    text += 's';
  }
  return text;
}

}  // namespace harness::impl::text
