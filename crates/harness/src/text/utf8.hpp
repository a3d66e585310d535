#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/sink.hpp"

// UTF-8 as every report needs it: test names and captured output are arbitrary bytes.
namespace harness::impl::text {

/// `bytes` with every maximal invalid subpart of a sequence replaced by one U+FFFD, as RFC 3629
/// defines validity (no overlong forms, no surrogates, nothing above U+10FFFF).
std::string valid_utf8(std::string_view bytes);

/// `valid_utf8` written to `out` piece by piece; allocates nothing.
void put_valid_utf8(std::string_view bytes, sink out);

/// One step over UTF-8 text.
struct utf8_step {
  std::size_t length = 1;   // bytes taken
  char32_t value = 0xFFFD;  // the character, or U+FFFD when not `valid`
  bool valid = false;       // a whole, well-formed character
  bool cut_off = false;     // a valid start that the end of the text cuts off
};

/// The first step of `bytes`, which must not be empty: a character as RFC 3629 defines validity
/// (no overlong forms, no surrogates, nothing above U+10FFFF), or else a maximal invalid subpart,
/// which stands for one U+FFFD. The one decoder of UTF-8 in the harness.
constexpr utf8_step next_sequence(std::string_view bytes) noexcept {
  const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte_at(0);
  if (lead < 0x80) {
    return {1, lead, true, false};
  }
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return {};
  }
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t taken = 1; taken < length; ++taken) {
    if (taken == bytes.size()) {
      return {taken, 0xFFFD, false, true};
    }
    const unsigned char next = byte_at(taken);
    if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) {
      return {taken, 0xFFFD, false, false};
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  return {length, value, true, false};
}

/// Calls `on_sequence(position, length, valid)` for each sequence of `bytes` in order: a valid one,
/// or a maximal invalid subpart that stands for one U+FFFD.
template <class F>
void for_each_sequence(std::string_view bytes, F on_sequence) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const utf8_step step = next_sequence(bytes.substr(i));
    on_sequence(i, step.length, step.valid);
    i += step.length;
  }
}

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace harness::impl::text
