/*
 * Reads a small, strict part of XML into a document tree. parse_xml() first unifies line ends,
 * then decodes the bytes into code points and refuses characters XML does not allow, and then runs
 * a recursive descent reader over the result. element() calls itself for child elements, while
 * attribute values and text share the handling of references. The reader's methods move one common
 * position forward, and the first error ends the parse with a message. No document type is read,
 * so just the five predefined entities are known.
 */
#include "xml_reader.hpp"
#include "utf8.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace checkers {

namespace {

// Thrown by the reader's fail() and turned into the returned message by parse_xml(); decode()
// hands back its errors without throwing.
struct parse_error {
  std::string message;
};

/// The Char production of XML 1.0.
bool is_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

/// Decodes strict UTF-8 into code points, or an error message.
std::variant<std::vector<std::uint32_t>, std::string> decode(std::string_view bytes) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto decoded = decode_utf8_at(bytes, i);
    if (const auto* problem = std::get_if<std::string>(&decoded)) {
      return *problem;
    }
    const auto [length, code] = std::get<utf8_sequence>(decoded);
    if (!is_xml_char(code)) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      return "character " + std::string(name) + " is not allowed in XML, at byte " +
             std::to_string(i);
    }
    out.push_back(code);
    // Advances by the sequence's byte length, so `i` stays on a lead byte and the offset in
    // messages is in bytes.
    i += length;
  }
  return out;
}

// The colon counts as a letter, so a prefixed name such as "a:b" is read as one plain name. Any
// code point from U+00C0 up is accepted without a table.
bool is_name_start(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0xC0;
}

bool is_name_char(std::uint32_t c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

bool is_space(std::uint32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Works on code points that decode() has already checked, so its messages count characters, not
// bytes. Methods begin at the start of their construct and stop right behind it.
class reader {
 public:
  explicit reader(std::vector<std::uint32_t> text) : text_(std::move(text)) {}

  xml_document document() {
    xml_document doc;
    // Tried at the very first character only. After leading whitespace, "<?xml" is taken for the
    // root element and fails for want of a name.
    if (starts_with("<?xml")) {
      declaration(doc);
    }
    miscellany();
    if (!starts_with("<")) {
      fail("expected the root element");
    }
    doc.root = element();
    miscellany();
    if (!at_end()) {
      fail("content after the root element");
    }
    return doc;
  }

 private:
  std::vector<std::uint32_t> text_;
  std::size_t pos_ = 0;

  [[noreturn]] void fail(const std::string& what) const {
    throw parse_error{what + " at character " + std::to_string(pos_)};
  }

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // decode() refuses U+0000, so a 0 from here can only mean the end.
  [[nodiscard]] std::uint32_t peek() const { return at_end() ? 0 : text_[pos_]; }

  // Looks ahead without moving, and answers false when too little text is left.
  [[nodiscard]] bool starts_with(std::string_view ascii) const {
    if (pos_ + ascii.size() > text_.size()) {
      return false;
    }
    for (std::size_t i = 0; i < ascii.size(); ++i) {
      if (text_[pos_ + i] != static_cast<unsigned char>(ascii[i])) {
        return false;
      }
    }
    return true;
  }

  void expect(std::string_view ascii) {
    if (!starts_with(ascii)) {
      fail("expected \"" + std::string(ascii) + "\"");
    }
    pos_ += ascii.size();
  }

  // The result tells attributes() whether a separator was there.
  bool skip_space() {
    const std::size_t start = pos_;
    while (!at_end() && is_space(peek())) {
      ++pos_;
    }
    return pos_ > start;
  }

  std::string name() {
    if (at_end() || !is_name_start(peek())) {
      fail("expected a name");
    }
    std::string out;
    while (!at_end() && is_name_char(peek())) {
      append_utf8(out, text_[pos_++]);
    }
    return out;
  }

  // Whitespace and comments around the root element.
  void miscellany() {
    while (true) {
      skip_space();
      if (starts_with("<!--")) {
        comment();
      } else {
        return;
      }
    }
  }

  void comment() {
    expect("<!--");
    while (!starts_with("--")) {
      if (at_end()) {
        fail("unterminated comment");
      }
      ++pos_;
    }
    expect("-->");  // "--" may not occur inside a comment
  }

  void declaration(xml_document& doc) {
    expect("<?xml");
    // Shares the attribute parser with elements, so quoting, spacing and duplicates follow the
    // same rules here.
    const std::vector<xml_attribute> pseudo = attributes();
    skip_space();
    expect("?>");
    for (const xml_attribute& attribute : pseudo) {
      if (attribute.name == "version") {
        doc.version = attribute.value;
      } else if (attribute.name == "encoding") {
        doc.encoding = attribute.value;
      } else if (attribute.name != "standalone") {
        fail("unknown attribute in the XML declaration");
      }
    }
    // Emptiness is tested first because front() on an empty vector is undefined.
    if (pseudo.empty() || pseudo.front().name != "version") {
      fail("the XML declaration must start with its version");
    }
  }

  // "&...;" after the ampersand was seen.
  void reference(std::string& out) {
    expect("&");
    if (starts_with("#")) {
      ++pos_;
      const bool hex = starts_with("x");
      pos_ += hex ? 1 : 0;
      std::uint32_t code = 0;
      std::size_t digits = 0;
      while (!at_end() && peek() != ';') {
        const std::uint32_t c = peek();
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
          digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
          digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
          digit = c - 'A' + 10;
        } else {
          fail("invalid character reference");
        }
        code = code * (hex ? 16 : 10) + digit;
        // Tested after each digit, so the next multiplication starts from at most 0x10FFFF and
        // cannot overflow 32 bits, however long the reference is.
        if (code > 0x10FFFF) {
          fail("character reference out of range");
        }
        ++digits;
        ++pos_;
      }
      // Refuses "&#;", which has no digits, and "&#0;", which names a forbidden character.
      // "&#x41;" gives 4 * 16 + 1 = 65, an "A".
      if (digits == 0 || !is_xml_char(code)) {
        fail("character reference to a character XML does not allow");
      }
      expect(";");
      append_utf8(out, code);
      return;
    }
    const std::string entity = name();
    expect(";");
    if (entity == "lt") {
      out += '<';
    } else if (entity == "gt") {
      out += '>';
    } else if (entity == "amp") {
      out += '&';
    } else if (entity == "quot") {
      out += '"';
    } else if (entity == "apos") {
      out += '\'';
    } else {
      fail("undeclared entity &" + entity + ";");
    }
  }

  // Stops at the first character that cannot start a name and leaves it to the caller to demand
  // "?>", ">" or "/>".
  std::vector<xml_attribute> attributes() {
    std::vector<xml_attribute> out;
    while (true) {
      const bool spaced = skip_space();
      if (at_end() || !is_name_start(peek())) {
        return out;
      }
      // Makes a="1"b="2" an error, as nothing separates the two.
      if (!spaced) {
        fail("attributes must be separated by whitespace");
      }
      xml_attribute attribute{name(), {}};
      for (const xml_attribute& seen : out) {
        if (seen.name == attribute.name) {
          fail("duplicate attribute " + attribute.name);
        }
      }
      skip_space();
      expect("=");
      skip_space();
      const std::uint32_t quote = peek();
      if (quote != '"' && quote != '\'') {
        fail("attribute values must be quoted");
      }
      ++pos_;
      // The value ends at the same kind of quote that opened it, so the other kind may appear
      // inside. At the end of the text peek() gives 0, which enters the loop and meets the check
      // there.
      while (peek() != quote) {
        if (at_end()) {
          fail("unterminated attribute value");
        }
        const std::uint32_t c = peek();
        if (c == '<') {
          fail("'<' in an attribute value");
        }
        if (c == '&') {
          // The referenced character is appended directly, so "&#10;" stays a newline where a
          // literal one becomes a blank.
          reference(attribute.value);
          continue;
        }
        // Literal whitespace in an attribute value reads as a blank.
        append_utf8(attribute.value, is_space(c) ? ' ' : c);
        ++pos_;
      }
      ++pos_;
      out.push_back(std::move(attribute));
    }
  }

  // All character data directly inside the element gathers in one string, so its place among the
  // children is lost: "a<b/>c" leaves the text "ac".
  xml_element element() {
    expect("<");
    xml_element out;
    out.name = name();
    out.attributes = attributes();
    skip_space();
    if (starts_with("/>")) {
      pos_ += 2;
      return out;
    }
    expect(">");
    while (true) {
      if (at_end()) {
        fail("unterminated element <" + out.name + ">");
      }
      // The longer openings are tested before the plain "<", which would match them too and take
      // them for a child element.
      if (starts_with("</")) {
        pos_ += 2;
        if (name() != out.name) {
          fail("end tag does not match <" + out.name + ">");
        }
        skip_space();
        expect(">");
        return out;
      }
      if (starts_with("<!--")) {
        comment();
      } else if (starts_with("<![CDATA[")) {
        // Nine is the length of "<![CDATA[". Up to "]]>" the content is copied as it stands, with
        // "&" and "<" as ordinary characters.
        pos_ += 9;
        while (!starts_with("]]>")) {
          if (at_end()) {
            fail("unterminated CDATA section");
          }
          append_utf8(out.text, text_[pos_++]);
        }
        pos_ += 3;
      } else if (starts_with("<")) {
        out.children.push_back(element());
      } else if (starts_with("&")) {
        reference(out.text);
      } else if (starts_with("]]>")) {
        fail("\"]]>\" in character data");
      } else {
        append_utf8(out.text, text_[pos_++]);
      }
    }
  }
};

/// Line ends as an XML processor sees them: "\r\n" and a lone "\r" read as "\n".
std::string normalise_line_ends(std::string_view bytes) {
  // Can work on bytes before decoding, because '\r' does not occur inside a multi-byte UTF-8
  // sequence. The result is at most as long as the input, so one reservation is enough.
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      out += '\n';
      // Skips the second half of a pair, so "a\r\nb\rc" becomes "a\nb\nc" and not three line ends.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++i;
      }
    } else {
      out += bytes[i];
    }
  }
  return out;
}

}  // namespace

// Null means the attribute is absent, which differs from a pointer to an empty value. The pointer
// is good while the element's attributes stay unchanged.
const std::string* xml_element::attribute(std::string_view key) const {
  for (const xml_attribute& a : attributes) {
    if (a.name == key) {
      return &a.value;
    }
  }
  return nullptr;
}

std::variant<xml_document, std::string> parse_xml(std::string_view text) {
  // Line ends go first, before references are expanded, so a carriage return written as "&#13;"
  // survives. Byte offsets in decode()'s messages therefore count the normalised text.
  auto decoded = decode(normalise_line_ends(text));
  if (const auto* error = std::get_if<std::string>(&decoded)) {
    return *error;
  }
  try {
    // The code points are moved into the reader instead of copied; `decoded` is not read again.
    return reader(std::get<std::vector<std::uint32_t>>(std::move(decoded))).document();
  } catch (const parse_error& error) {
    return error.message;
  }
}

}  // namespace checkers
