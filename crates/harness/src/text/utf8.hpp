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

/// Calls `on_sequence(position, length, valid)` for each sequence of `bytes` in order: a valid one,
/// or a maximal invalid subpart that stands for one U+FFFD.
template <class F>
void for_each_sequence(std::string_view bytes, F on_sequence) {
  std::size_t i = 0;
  const auto byte_at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte_at(i);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
      high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // A maximal valid prefix of a broken sequence is replaced by one U+FFFD.
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const unsigned char next = byte_at(i + valid);
      const unsigned char lo = valid == 1 ? low : 0x80;
      const unsigned char hi = valid == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        break;
      }
      ++valid;
    }
    if (length != 0 && valid == length) {
      on_sequence(i, length, true);
      i += length;
    } else {
      const std::size_t skipped = valid > 1 ? valid : 1;
      on_sequence(i, skipped, false);
      i += skipped;
    }
  }
}

/// The length of the sequence that `lead` starts in text that is already valid UTF-8.
constexpr std::size_t sequence_length(unsigned char lead) noexcept {
  if (lead < 0x80) {
    return 1;
  }
  if (lead < 0xE0) {
    return 2;
  }
  return lead < 0xF0 ? 3 : 4;
}

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace harness::impl::text
