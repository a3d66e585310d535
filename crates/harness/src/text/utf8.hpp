#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as every report needs it: test names and captured output are arbitrary bytes.
namespace harness::impl::text {

/// `bytes` with every maximal invalid subpart of a sequence replaced by one U+FFFD, as RFC 3629
/// defines validity (no overlong forms, no surrogates, nothing above U+10FFFF).
std::string valid_utf8(std::string_view bytes);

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
