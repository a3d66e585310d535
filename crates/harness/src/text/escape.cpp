#include "text/escape.hpp"

#include "text/utf8.hpp"

namespace harness::impl::text {

namespace {

std::string xml_escaped(std::string_view bytes, bool attribute) {
  const std::string valid = valid_utf8(bytes);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const std::size_t length = sequence_length(lead);
    const std::string_view sequence(valid.data() + i, length);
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
        out += "&#13;";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        if (lead < 0x20) {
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
  const std::string valid = valid_utf8(bytes);
  std::string out;
  out.reserve(valid.size() + 2);
  out += '"';
  for (const char c : valid) {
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

}  // namespace harness::impl::text
