/*
 * Turns UTF-8 that arrives in arbitrary pieces into UTF-16, with the caller's carry as the only
 * state between calls. A call first completes the carried character, then decodes straight from
 * the input until that runs out or the output is full. The caller passes the unconsumed rest again
 * with the same carry, and drop_carry settles what is pending when the text ends.
 */
#include "platform/utf16_text.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace harness::impl::platform {

namespace {

std::size_t units_of(char32_t value) noexcept {
  return value >= 0x10000 ? 2 : 1;
}

void encode(char32_t value, char16_t* out) noexcept {
  if (value < 0x10000) {
    out[0] = static_cast<char16_t>(value);
    return;
  }
  // U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200 give 0xDE00.
  value -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (value >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
}

}  // namespace

utf16_progress utf8_to_utf16(std::string_view bytes, utf8_carry& carry,
                             std::span<char16_t> out) noexcept {
  const auto* input = reinterpret_cast<const unsigned char*>(bytes.data());
  utf16_progress progress;
  if (carry.size > 0 && !bytes.empty()) {
    // The cut-off start followed by as much of this write as a character can still need.
    unsigned char joined[4] = {};
    std::copy(carry.bytes, carry.bytes + carry.size, joined);
    const std::size_t taken = std::min(bytes.size(), sizeof joined - carry.size);
    std::copy(input, input + taken, joined + carry.size);
    const text::utf8_step step = text::next_sequence(
        std::string_view(reinterpret_cast<const char*>(joined), carry.size + taken));
    // Four bytes settle any character, so a cut-off here means the whole write was taken and the
    // carry still fits its three bytes.
    if (step.cut_off) {
      std::copy(input, input + taken, carry.bytes + carry.size);
      carry.size += taken;
      progress.consumed = taken;
      return progress;
    }
    // The carry is a valid start, so the step covers all of it and perhaps some of this write.
    encode(step.value, out.data());
    progress.produced = units_of(step.value);
    // With two bytes carried of a three-byte character, one byte counts as consumed; any further
    // bytes copied into joined are decoded again below.
    progress.consumed = step.length - carry.size;
    carry.size = 0;
  }
  while (progress.consumed < bytes.size()) {
    const text::utf8_step step = text::next_sequence(bytes.substr(progress.consumed));
    if (step.cut_off) {
      std::copy(input + progress.consumed, input + bytes.size(), carry.bytes);
      carry.size = step.length;
      progress.consumed = bytes.size();
      break;
    }
    const std::size_t units = units_of(step.value);
    if (progress.produced + units > out.size()) {
      break;
    }
    encode(step.value, out.data() + progress.produced);
    progress.produced += units;
    progress.consumed += step.length;
  }
  return progress;
}

bool drop_carry(utf8_carry& carry) noexcept {
  const bool pending = carry.size > 0;
  carry.size = 0;
  return pending;
}

}  // namespace harness::impl::platform
