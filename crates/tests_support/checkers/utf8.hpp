#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// Strict UTF-8 for the readers: no overlong forms, no surrogates, nothing past U+10FFFF.
namespace checkers {

struct utf8_sequence {
  std::size_t length = 0;
  std::uint32_t code = 0;
};

/// The sequence that starts at `bytes[at]`, or why it is not valid UTF-8.
std::variant<utf8_sequence, std::string> decode_utf8_at(std::string_view bytes, std::size_t at);

/// Whether the whole text is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// Appends the UTF-8 encoding of code point `c`.
void append_utf8(std::string& out, std::uint32_t c);

}  // namespace checkers
