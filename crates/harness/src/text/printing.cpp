// The primitives of value printing (harness/print.hpp): how failure messages show numbers,
// characters, strings, addresses and bytes, and where two texts first differ.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "harness/print.hpp"
#include "text/byte_escape.hpp"
#include "text/utf8.hpp"

namespace harness::impl {

namespace {

// Without a format or precision, `std::to_chars` writes the fewest digits that read back as the
// same value of type `T`. The type must therefore stay as it is: a float 0.1 prints as "0.1", but
// widened to double it would show the float's rounding error.
template <class T>
std::string shortest(T value) {
  char text[64];
  const auto converted = std::to_chars(text, text + sizeof text, value);
  return {text, converted.ptr};
}

std::string hex(unsigned long long value) {
  char text[24];
  const auto converted = std::to_chars(text, text + sizeof text, value, 16);
  return {text, converted.ptr};
}

bool is_scalar_value(char32_t code) {
  return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
}

// Puts the top bits of `code` into a lead byte that also tells the length, then six bits into each
// following byte: 0x20AC becomes E2 82 AC. Surrogates and codes above 0x10FFFF become U+FFFD, so
// what is appended is valid UTF-8 for any input.
void append_utf8(std::string& out, char32_t code) {
  if (!is_scalar_value(code)) {
    out += text::replacement_character;
  } else if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

template <class Char>
std::string utf16_as_utf8(std::basic_string_view<Char> text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of a surrogate pair carries ten bits, counted from 0x10000: 0xD83D and 0xDE00
        // give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra `++i` skips the low half, which would
        // otherwise be read again as a lone surrogate.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

/// The line of `text` that holds `index`, without its line end.
std::string_view line_at(std::string_view text, std::size_t index) {
  // The search starts before `index`, so a line end at `index` counts as part of the line it ends:
  // index 2 of "ab\ncd" gives "ab". Index 0 is handled apart because `index - 1` would wrap
  // around.
  const std::size_t start = index == 0 ? 0 : text.rfind('\n', index - 1);
  const std::size_t first = start == std::string_view::npos || index == 0 ? 0 : start + 1;
  const std::size_t end = text.find('\n', first);
  return text.substr(first, end == std::string_view::npos ? std::string_view::npos : end - first);
}

std::string character_at(std::string_view text, std::size_t index) {
  // When one text is a prefix of the other, the first difference lies just past the end of the
  // shorter one.
  if (index >= text.size()) {
    return "(end)";
  }
  return print_character(static_cast<unsigned char>(text[index]), true);
}

}  // namespace

std::string print_integer(long long value) {
  return std::to_string(value);
}

std::string print_integer(unsigned long long value) {
  return std::to_string(value);
}

std::string print_floating(float value) {
  return shortest(value);
}

std::string print_floating(double value) {
  return shortest(value);
}

std::string print_floating(long double value) {
  return shortest(value);
}

// The order of the tests matters: named escapes come first, then other control characters, then
// lone bytes, and only a remaining scalar value is encoded as itself. With `single_byte`, 0xE9
// prints as '\x{e9}'; without it, as the character U+00E9.
std::string print_character(char32_t code, bool single_byte) {
  switch (code) {
    case '\'':
      return R"('\'')";
    case '\\':
      return R"('\\')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\t':
      return R"('\t')";
    case '\0':
      return R"('\0')";
    default:
      break;
  }
  if (code < 0x20 || code == 0x7F) {
    return "'\\u{" + hex(code) + "}'";
  }
  if (single_byte && code >= 0x80) {
    // One byte of a UTF-8 sequence, not a character of its own.
    return "'\\x{" + hex(code) + "}'";
  }
  // Shows the number itself, since `append_utf8` would turn each such code into the same U+FFFD.
  if (!is_scalar_value(code)) {
    return "'\\u{" + hex(code) + "}'";
  }
  std::string text = "'";
  append_utf8(text, code);
  return text + "'";
}

std::string print_string(std::u16string_view text) {
  return quoted(utf16_as_utf8(text));
}

std::string print_string(std::u32string_view text) {
  std::string out;
  for (const char32_t code : text) {
    append_utf8(out, code);
  }
  return quoted(out);
}

std::string print_string(std::wstring_view text) {
  // A two-byte `wchar_t`, as on Windows, holds UTF-16, whose surrogate pairs must be joined; a
  // wider one is taken as one code point per element.
  if constexpr (sizeof(wchar_t) == 2) {
    return quoted(utf16_as_utf8(text));
  } else {
    std::string out;
    for (const wchar_t code : text) {
      append_utf8(out, static_cast<char32_t>(code));
    }
    return quoted(out);
  }
}

std::string print_address(std::uintptr_t address) {
  return address == 0 ? "nullptr" : "0x" + hex(address);
}

// Reads the object's memory as raw bytes, so `object` must point to at least `size` readable
// bytes, or 64 if `size` is larger. A 100-byte object shows its first 64 bytes and then " ...".
std::string print_bytes(const void* object, std::size_t size) {
  constexpr std::size_t shown = 64;
  std::string text = "(" + std::to_string(size) + "-byte object:";
  const auto* bytes = static_cast<const unsigned char*>(object);
  for (std::size_t i = 0; i < std::min(size, shown); ++i) {
    // Room for a blank, two hex digits and the terminating null.
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", bytes[i]);
    text += byte;
  }
  return text + (size > shown ? " ...)" : ")");
}

// The type of `value` is erased, so `write` must be the function that casts it back to the right
// one. A stream operator may write any bytes, hence the pass through `print_text`.
std::string print_streamed(void (*write)(std::ostream&, const void*), const void* value) {
  std::ostringstream out;
  write(out, value);
  return print_text(std::move(out).str());
}

std::string print_text(std::string text) {
  const auto valid = [](std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const text::utf8_step step = text::next_sequence(bytes.substr(i));
      if (!step.valid) {
        return false;
      }
      i += step.length;
    }
    return true;
  };
  // Text that is already valid is handed back without building a second string.
  if (valid(text)) {
    return text;
  }
  std::string out;
  out.reserve(text.size() + 8);
  text::escape_invalid_utf8(out, text, [&out](std::string_view sequence) { out += sequence; });
  return out;
}

// `elements` points to `count` strings that are already printed, and `more` is the number of
// elements left out: "1" and "2" with 3 more between brackets give "[1, 2, ... (3 more)]".
std::string range_text(std::string_view open, const std::string* elements, std::size_t count,
                       std::size_t more, std::string_view close) {
  std::string text(open);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ", ";
    }
    text += elements[i];
  }
  if (more > 0) {
    text += ", ... (" + std::to_string(more) + " more)";
  }
  return text.append(close);
}

std::string string_difference(std::string_view left, std::string_view right) {
  const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
  // Both ends must be reached: if only one is, the longer text still has bytes to report.
  if (l == left.end() && r == right.end()) {
    return {};
  }
  const auto index = static_cast<std::size_t>(l - left.begin());
  std::string text = "first difference at index " + std::to_string(index);
  const bool several_lines =
      left.find('\n') != std::string_view::npos || right.find('\n') != std::string_view::npos;
  if (!several_lines) {
    return text + ": " + character_at(left, index) + " vs " + character_at(right, index);
  }
  // The texts agree up to `index`, so it lies on the same line and column in both.
  const std::string_view before = left.substr(0, index);
  const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? index : index - line_start - 1;
  const std::string number = std::to_string(line + 1);
  return text + " (line " + number + ", column " + std::to_string(column + 1) +
         "): " + character_at(left, index) + " vs " + character_at(right, index) +
         "\n   left line " + number + ": " + quoted(line_at(left, index)) + "\n  right line " +
         number + ": " + quoted(line_at(right, index));
}

// Both elements go into the message unchanged, so they must come in printed form.
std::string element_difference(std::size_t index, const std::string& left,
                               const std::string& right) {
  return "first difference at index " + std::to_string(index) + ": " + left + " vs " + right;
}

}  // namespace harness::impl
