#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace harness::impl {

/// Why a decimal number was rejected, in the wording of the command-line messages.
enum class number_error : unsigned char { empty, invalid_digit, too_large };
std::string_view describe(number_error error);

/// A decimal unsigned number with an optional leading "+", fitting 64 bits.
std::variant<std::uint64_t, number_error> parse_decimal(std::string_view text);

}  // namespace harness::impl
