#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// UTF-8 to UTF-16 for consoles that take UTF-16, piece by piece: a write may end inside a
// character that the next write completes, and a long write goes out in bounded chunks. Pure code,
// so that it is tested on every platform.
namespace harness::impl::platform {

/// The valid start of a character that the end of a write cut off, kept for the next write.
struct utf8_carry {
  unsigned char bytes[3] = {};
  std::size_t size = 0;
};

/// How far one call of utf8_to_utf16 got.
struct utf16_progress {
  std::size_t consumed = 0;  // input bytes used up, including those moved into the carry
  std::size_t produced = 0;  // code units written to the output
};

/// Decodes the carry and then `bytes` into `out`, until the input is used up or `out` has no room
/// for the next character. `out` must hold at least 2 code units, so that every call makes
/// progress. Each maximal invalid subpart becomes one U+FFFD, as valid_utf8 replaces it; a
/// character is never split, so a surrogate pair never straddles two calls. A valid but
/// incomplete sequence at the end of `bytes` moves into the carry.
utf16_progress utf8_to_utf16(std::string_view bytes, utf8_carry& carry,
                             std::span<char16_t> out) noexcept;

/// Ends the text where it stands: true when a cut-off character was pending, which then stands
/// for one U+FFFD; the carry is empty afterwards.
bool drop_carry(utf8_carry& carry) noexcept;

}  // namespace harness::impl::platform
