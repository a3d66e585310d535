#pragma once

#include <string>
#include <string_view>

#include "text/utf8.hpp"

// Printed values show bytes that are not UTF-8 as `\xNN`: a U+FFFD would hide which bytes they
// were, and two different values could print alike.
namespace harness::impl::text {

/// Appends each of `bytes` as `\xNN` (two lower-case hex digits).
inline void append_byte_escapes(std::string& out, std::string_view bytes) {
  constexpr std::string_view hex = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  }
}

/// Calls `on_valid(sequence)` for each valid character of `bytes` and appends each maximal invalid
/// subpart to `out` as byte escapes, in order.
template <class OnValid>
void escape_invalid_utf8(std::string& out, std::string_view bytes, OnValid on_valid) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const utf8_step step = next_sequence(bytes.substr(i));
    const std::string_view sequence = bytes.substr(i, step.length);
    if (step.valid) {
      on_valid(sequence);
    } else {
      append_byte_escapes(out, sequence);
    }
    i += step.length;
  }
}

}  // namespace harness::impl::text
