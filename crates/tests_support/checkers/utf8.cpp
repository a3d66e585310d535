/*
 * Converts between UTF-8 bytes and code points one sequence at a time. decode_utf8_at() does the
 * strict checking, and is_valid_utf8() walks a text by the lengths it returns, stopping at the
 * first error.
 */
#include "utf8.hpp"

namespace checkers {

std::variant<utf8_sequence, std::string> decode_utf8_at(std::string_view bytes, std::size_t at) {
  // Reads the byte before any length check, so `at` must lie inside `bytes`.
  const auto lead = static_cast<unsigned char>(bytes[at]);
  utf8_sequence sequence{1, lead};
  // Bounds for the second byte alone, where a few leads are stricter: E0 and F0 raise the lower
  // one against overlong forms, ED lowers the upper one against surrogates, and F4 against codes
  // past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return sequence;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    sequence = {2, lead & 0x1Fu};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    sequence = {3, lead & 0x0Fu};
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    sequence = {4, lead & 0x07u};
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return "invalid UTF-8 lead byte at byte " + std::to_string(at);
  }
  if (at + sequence.length > bytes.size()) {
    return "truncated UTF-8 sequence at byte " + std::to_string(at);
  }
  for (std::size_t k = 1; k < sequence.length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[at + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return "invalid UTF-8 continuation byte at byte " + std::to_string(at + k);
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    sequence.code = (sequence.code << 6) | (next & 0x3Fu);
  }
  return sequence;
}

// Does not check `c`: a surrogate would be encoded like any other value, so callers rule it out
// first.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const auto sequence = decode_utf8_at(bytes, at);
    if (std::holds_alternative<std::string>(sequence)) {
      return false;
    }
    at += std::get<utf8_sequence>(sequence).length;
  }
  return true;
}

}  // namespace checkers
