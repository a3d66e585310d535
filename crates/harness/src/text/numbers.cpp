/*
 * Turns durations and counts into text for the reports. The buffer-writing functions return views
 * into the caller's buffer, without a terminating null, so each view lasts only until that buffer
 * is reused or goes away. They work in integers alone, which keeps them exact and free of the
 * locale.
 */
#include "text/numbers.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>

namespace harness::impl::text {

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  // snprintf cuts the text off at 63 characters if the number and its decimals need more.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return text;
}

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
    // Trailing zeros are dropped while `digits` keeps the width. For 1,050,000,000 ns the fraction
    // 50,000,000 shrinks to 5 with two digits left.
    int digits = 9;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    char* const first = end;
    end += digits;
    // Filling from the right for the full width restores leading zeros: 5 with two digits becomes
    // "05", giving "1.05".
    for (char* at = end; at != first; fraction /= 10) {
      *--at = static_cast<char>('0' + fraction % 10);
    }
  }
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::string_view hundredths_text(number_buffer& buffer,
                                 std::chrono::nanoseconds duration) noexcept {
  const std::uint64_t nanoseconds =
      duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
  // Adding half a hundredth before the division rounds halves up: 1,005,000,000 ns gives 101,
  // written as "1.01".
  const std::uint64_t hundredths = (nanoseconds + 5'000'000) / 10'000'000;
  char* end = std::to_chars(buffer, buffer + sizeof buffer, hundredths / 100).ptr;
  *end++ = '.';
  *end++ = static_cast<char>('0' + hundredths % 100 / 10);
  *end++ = static_cast<char>('0' + hundredths % 10);
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

std::string decimal_seconds(std::chrono::nanoseconds duration) {
  number_buffer buffer;
  return std::string(decimal_seconds_text(buffer, duration));
}

std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  // The plural is a plain "s", so `noun` has to be one that takes it.
  if (count != 1) {
    text += 's';
  }
  return text;
}

}  // namespace harness::impl::text
