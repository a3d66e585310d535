/*
 * Turns raw bytes, durations and test kinds into the forms the machine-readable reports need. Both
 * string escapers first pass their input through valid_utf8 and then build a new string, so
 * callers may hand over arbitrary bytes. The two XML functions share one loop and differ only in
 * how it treats line feeds and tabs.
 */
#include "report/machine_text.hpp"

#include <cstdint>

#include "report/console_text.hpp"

namespace harness::impl {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

/// The length of the UTF-8 sequence that starts with `lead`; the text is already valid.
std::size_t sequence_length(unsigned char lead) {
  // A continuation byte (0x80 to 0xBF) would count as a two-byte lead, so the caller must step by
  // whole sequences from the start of the text.
  if (lead < 0x80) {
    return 1;
  }
  if (lead < 0xE0) {
    return 2;
  }
  return lead < 0xF0 ? 3 : 4;
}

std::string xml_escaped(std::string_view bytes, bool attribute) {
  // The loop relies on this step: with a cut-off sequence at the end, the view taken below would
  // run past the text.
  const std::string text = valid_utf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = sequence_length(lead);
    const std::string_view sequence(text.data() + i, length);
    i += length;
    // U+FFFE and U+FFFF are the only characters past the controls that XML 1.0 leaves out.
    if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") {
      out += replacement_character;
      continue;
    }
    if (length > 1) {
      out += sequence;
      continue;
    }
    switch (lead) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '\r':
        // A parser turns a raw carriage return into a line feed, so it is written as a reference
        // in text and attributes alike.
        out += "&#13;";
        break;
      case '\n':
        // Parsers turn a raw line feed or tab inside an attribute into a space; in element text
        // both survive.
        out += attribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (lead < 0x20) {
          // XML 1.0 bars these controls even as character references, so they are replaced and not
          // escaped.
          out += replacement_character;
        } else {
          out += static_cast<char>(lead);
        }
    }
  }
  return out;
}

}  // namespace

std::string json_string(std::string_view bytes) {
  const std::string text = valid_utf8(bytes);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // Where char is signed, bytes of multi-byte sequences are negative and would pass the test for
    // controls below if compared as they are.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          constexpr std::string_view hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[byte >> 4];
          out += hex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string xml_text(std::string_view bytes) {
  return xml_escaped(bytes, false);
}

std::string xml_attribute(std::string_view bytes) {
  return xml_escaped(bytes, true);
}

std::string decimal_seconds(std::chrono::nanoseconds duration) {
  // A negative duration is written as 0.
  const std::int64_t nanoseconds = duration.count() < 0 ? 0 : duration.count();
  constexpr std::int64_t per_second = 1'000'000'000;
  std::string text = std::to_string(nanoseconds / per_second);
  const std::int64_t fraction = nanoseconds % per_second;
  if (fraction == 0) {
    return text;
  }
  std::string digits = std::to_string(fraction);
  // The padding restores leading zeros that to_string drops: 1050000000 ns leaves 50000000, which
  // becomes 050000000, is trimmed to 05 and gives 1.05. A zero fraction has returned above, so a
  // nonzero digit is always found.
  digits.insert(0, 9 - digits.size(), '0');
  digits.erase(digits.find_last_not_of('0') + 1);
  return text + '.' + digits;
}

std::string_view kind_name(test_kind kind) {
  switch (kind) {
    case test_kind::unit:
      return "unit";
    case test_kind::integration:
      return "integration";
    case test_kind::doc:
      return "doc";
    case test_kind::other:
      break;
  }
  return "other";
}

}  // namespace harness::impl
