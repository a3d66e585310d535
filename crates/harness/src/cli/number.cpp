/*
 * Turns decimal text into a 64-bit unsigned number or the reason it was refused, and words that
 * reason for messages. The digits are checked in one pass and added up in a second, which is what
 * lets a stray character win over an overflow.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "cli/number.hpp"

namespace harness::impl {

std::string_view describe(number_error error) {
  switch (error) {
    case number_error::empty:
      return "cannot parse integer from empty string";
    case number_error::invalid_digit:
      return "invalid digit found in string";
    case number_error::too_large:
      return "number too large to fit in target type";
  }
  return "invalid number";
}

// A text that is not made of digits is invalid even when its digits alone would overflow, so the
// reason names the more basic mistake.
std::variant<std::uint64_t, number_error> parse_decimal(std::string_view text) {
  if (text.empty()) {
    return number_error::empty;
  }
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
  }
  // A lone "+" counts as an invalid digit; only a text with no characters is `empty`.
  if (digits.empty()) {
    return number_error::invalid_digit;
  }
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return number_error::invalid_digit;
    }
  }
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `value` never wraps. At 1844674407370955161 a next digit of 5
    // still fits, giving exactly the maximum, while 6 lowers the bound to 1844674407370955160 and
    // is refused.
    if (value > (max - digit) / 10) {
      return number_error::too_large;
    }
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> decimal_value(std::string_view text) {
  const auto parsed = parse_decimal(text);
  const auto* value = std::get_if<std::uint64_t>(&parsed);
  return value != nullptr ? std::optional(*value) : std::nullopt;
}

}  // namespace harness::impl
