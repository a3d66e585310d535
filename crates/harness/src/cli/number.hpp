#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace harness::impl {

/// Why a decimal number was rejected, in the wording of the command-line messages.
enum class number_error : unsigned char { empty, invalid_digit, too_large };
std::string_view describe(number_error error);

/// A decimal unsigned number with an optional leading "+", fitting 64 bits.
std::variant<std::uint64_t, number_error> parse_decimal(std::string_view text);

/// parse_decimal's number, for callers whose message does not depend on the reason.
std::optional<std::uint64_t> decimal_value(std::string_view text);

}  // namespace harness::impl
