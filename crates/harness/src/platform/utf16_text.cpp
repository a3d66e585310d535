#include "platform/utf16_text.hpp"

#include <algorithm>

namespace harness::impl::platform {

namespace {

constexpr char32_t replacement = 0xFFFD;

/// One step over the input: a character, a maximal invalid subpart, or a valid start of a
/// character that the end of the input cuts off.
struct decoded {
  std::size_t length = 0;
  char32_t value = replacement;
  bool cut_off = false;
};

decoded decode_one(const unsigned char* input, std::size_t size) noexcept {
  const unsigned char lead = input[0];
  if (lead < 0x80) {
    return {1, lead, false};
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
    return {1, replacement, false};
  }
  char32_t value = lead & (0x7Fu >> length);
  for (std::size_t valid = 1; valid < length; ++valid) {
    if (valid == size) {
      return {valid, replacement, true};
    }
    const unsigned char next = input[valid];
    if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF)) {
      return {valid, replacement, false};
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  return {length, value, false};
}

std::size_t units_of(char32_t value) noexcept {
  return value >= 0x10000 ? 2 : 1;
}

void encode(char32_t value, char16_t* out) noexcept {
  if (value < 0x10000) {
    out[0] = static_cast<char16_t>(value);
    return;
  }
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
    const decoded step = decode_one(joined, carry.size + taken);
    if (step.cut_off) {
      std::copy(input, input + taken, carry.bytes + carry.size);
      carry.size += taken;
      progress.consumed = taken;
      return progress;
    }
    // The carry is a valid start, so the step covers all of it and perhaps some of this write.
    encode(step.value, out.data());
    progress.produced = units_of(step.value);
    progress.consumed = step.length - carry.size;
    carry.size = 0;
  }
  while (progress.consumed < bytes.size()) {
    const decoded step = decode_one(input + progress.consumed, bytes.size() - progress.consumed);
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
