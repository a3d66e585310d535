/*
 * Escapes arbitrary bytes for JSON strings and for XML text and attributes. One shared loop splits
 * the input into UTF-8 sequences and asks a per-format function for the replacement of each valid
 * one, while invalid ones become the replacement character. The writing functions send pieces to a
 * sink, and the string-returning functions run those same writers over a sink that fills a string,
 * so both give the same bytes.
 */
#include "text/escape.hpp"

#include "text/utf8.hpp"

namespace harness::impl::text {

namespace {

/// Writes `bytes` with each character that needs it replaced by what `escape` returns for it (an
/// empty view: kept); runs of kept characters go out whole.
template <class Escape>
void put_escaped(std::string_view bytes, sink out, Escape escape) {
  // Start of the kept bytes not yet written. For "a&b" in XML, the ampersand at 1 writes "a" and
  // then "&amp;" and moves this to 2; the closing put writes "b".
  std::size_t run_start = 0;
  for_each_sequence(bytes, [&](std::size_t position, std::size_t length, bool valid) {
    char scratch[8];
    // The replacement may point into `scratch`, so it has to be written before this call of the
    // lambda returns.
    const std::string_view replacement =
        valid ? escape(bytes.substr(position, length), scratch) : replacement_character;
    if (!replacement.empty()) {
      out.put(bytes.substr(run_start, position - run_start));
      out.put(replacement);
      run_start = position + length;
    }
  });
  // When the last character was replaced, `run_start` equals the size and this writes an empty
  // piece.
  out.put(bytes.substr(run_start));
}

// An empty result means that the sequence is kept. The sequence must not be empty, since its first
// byte is read.
std::string_view xml_escape(std::string_view sequence, bool attribute) {
  // U+FFFE and U+FFFF are the only characters past the controls that XML 1.0 leaves out.
  if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF") {
    return replacement_character;
  }
  // The characters to escape below are all ASCII, so a longer sequence needs no further look.
  if (sequence.size() > 1) {
    return {};
  }
  switch (const auto lead = static_cast<unsigned char>(sequence[0])) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&apos;";
    case '\r':
      return "&#13;";
    case '\n':
      return attribute ? "&#10;" : std::string_view{};
    case '\t':
      return attribute ? "&#9;" : std::string_view{};
    default:
      return lead < 0x20 ? replacement_character : std::string_view{};
  }
}

std::string_view json_escape(std::string_view sequence, char (&scratch)[8]) {
  if (sequence.size() > 1) {
    return {};
  }
  switch (const auto byte = static_cast<unsigned char>(sequence[0])) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      if (byte < 0x20) {
        constexpr std::string_view hex = "0123456789abcdef";
        scratch[0] = '\\';
        scratch[1] = 'u';
        scratch[2] = '0';
        scratch[3] = '0';
        scratch[4] = hex[byte >> 4];
        scratch[5] = hex[byte & 0xF];
        return {scratch, 6};
      }
      return {};
  }
}

std::string collected(std::string_view bytes, void (*put)(std::string_view, sink)) {
  std::string out;
  // The extra two leave room for the quotes of a JSON string; escapes can still make the string
  // grow.
  out.reserve(bytes.size() + 2);
  put(bytes, string_sink(out));
  return out;
}

}  // namespace

void put_json_string_content(std::string_view bytes, sink out) {
  put_escaped(bytes, out, json_escape);
}

void put_json_string(std::string_view bytes, sink out) {
  out.put("\"");
  put_escaped(bytes, out, json_escape);
  out.put("\"");
}

void put_xml_text(std::string_view bytes, sink out) {
  put_escaped(bytes, out,
              [](std::string_view sequence, char(&)[8]) { return xml_escape(sequence, false); });
}

void put_xml_attribute(std::string_view bytes, sink out) {
  put_escaped(bytes, out,
              [](std::string_view sequence, char(&)[8]) { return xml_escape(sequence, true); });
}

std::string json_string(std::string_view bytes) {
  return collected(bytes, put_json_string);
}

std::string xml_text(std::string_view bytes) {
  return collected(bytes, put_xml_text);
}

std::string xml_attribute(std::string_view bytes) {
  return collected(bytes, put_xml_attribute);
}

}  // namespace harness::impl::text
