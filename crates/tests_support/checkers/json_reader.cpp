/*
 * Reads JSON text into a json_value tree, and compares, searches and prints such trees.
 * parse_json() runs a recursive descent reader over the text: parse_value() picks a branch by the
 * next byte, and arrays and objects call it again for their contents. The parsing methods share
 * one position, which moves forward as input is accepted. The first error is thrown as a
 * parse_error and comes out of parse_json() as a message. Printing is a separate recursion that
 * appends to one string.
 */
#include "json_reader.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace checkers {

namespace {

// Carries a message from any depth of the recursion straight to parse_json(), so the parsing
// methods need no error results.
struct parse_error {
  std::string message;
};

// Each parsing method starts at the first byte of its construct and leaves pos_ just past the last
// one. A reader serves for one document, as pos_ is not reset.
class reader {
 public:
  explicit reader(std::string_view text) : text_(text) {}

  json_value document() {
    // Leading whitespace is skipped by parse_value(), trailing whitespace below. "1 2" stops with
    // pos_ at 2 and fails there as text after the value.
    json_value value = parse_value();
    skip_whitespace();
    if (pos_ != text_.size()) {
      fail("text after the value");
    }
    return value;
  }

 private:
  // A view, not a copy: the caller's text must live as long as the reader.
  std::string_view text_;
  std::size_t pos_ = 0;

  [[noreturn]] void fail(const std::string& what) const {
    // The offset is where reading stopped, which can be just past the offending byte, as for an
    // unknown escape letter.
    throw parse_error{what + " at byte " + std::to_string(pos_)};
  }

  [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
  // The end reads as '\0', and so does a real NUL byte, so callers that must tell them apart also
  // ask at_end().
  [[nodiscard]] char peek() const { return at_end() ? '\0' : text_[pos_]; }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
      ++pos_;
    }
  }

  void expect(char c) {
    if (peek() != c || at_end()) {
      fail(std::string("expected '") + c + "'");
    }
    ++pos_;
  }

  void literal(std::string_view word) {
    // substr() shortens its result at the end of the text, so a cut-off "nul" compares unequal
    // instead of reading too far.
    if (text_.substr(pos_, word.size()) != word) {
      fail("invalid literal");
    }
    pos_ += word.size();
  }

  json_value parse_value() {
    skip_whitespace();
    json_value value;
    if (at_end()) {
      fail("expected a value");
    }
    switch (peek()) {
      case 'n':
        // A new json_value is already null, so only the spelling has to be checked.
        literal("null");
        break;
      case 't':
        literal("true");
        value.type = json_value::kind::boolean;
        value.boolean = true;
        break;
      case 'f':
        literal("false");
        value.type = json_value::kind::boolean;
        break;
      case '"':
        value.type = json_value::kind::string;
        value.text = parse_string();
        break;
      case '[':
        value = parse_array();
        break;
      case '{':
        value = parse_object();
        break;
      default:
        // Whatever starts no other value is tried as a number, so a stray letter is reported as
        // "invalid number".
        value = parse_number();
    }
    return value;
  }

  bool digits() {
    const std::size_t start = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      ++pos_;
    }
    return pos_ > start;
  }

  // Checks the JSON grammar by hand before converting, because strtod() also takes forms JSON
  // forbids, such as hexadecimal, "inf" or a leading plus.
  json_value parse_number() {
    const std::size_t start = pos_;
    if (peek() == '-') {
      ++pos_;
    }
    // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is then refused
    // by whoever reads on.
    if (peek() == '0' && !at_end()) {
      ++pos_;
    } else if (!digits()) {
      fail("invalid number");
    }
    if (peek() == '.' && !at_end()) {
      ++pos_;
      if (!digits()) {
        fail("digits must follow the decimal point");
      }
    }
    if ((peek() == 'e' || peek() == 'E') && !at_end()) {
      ++pos_;
      if (peek() == '+' || peek() == '-') {
        ++pos_;
      }
      if (!digits()) {
        fail("digits must follow the exponent");
      }
    }
    json_value value;
    value.type = json_value::kind::number;
    // strtod() needs a terminated string, which a view into the middle of the text is not, hence
    // the copy.
    value.number = std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    return value;
  }

  std::uint32_t hex4() {
    // Checked once for all four digits, so the loop can index without testing for the end.
    if (pos_ + 4 > text_.size()) {
      fail("truncated \\u escape");
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        fail("invalid hex digit in \\u escape");
      }
    }
    return value;
  }

  // Called with pos_ just past the backslash; parse_string() has made sure that a byte follows.
  void escape(std::string& out) {
    const char c = peek();
    ++pos_;
    switch (c) {
      case '"':
        out += '"';
        return;
      case '\\':
        out += '\\';
        return;
      case '/':
        out += '/';
        return;
      case 'b':
        out += '\b';
        return;
      case 'f':
        out += '\f';
        return;
      case 'n':
        out += '\n';
        return;
      case 'r':
        out += '\r';
        return;
      case 't':
        out += '\t';
        return;
      case 'u':
        break;
      default:
        fail("invalid escape");
    }
    std::uint32_t code = hex4();
    if (code >= 0xDC00 && code <= 0xDFFF) {
      fail("lone low surrogate");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") {
        fail("high surrogate without its low half");
      }
      pos_ += 2;
      const std::uint32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) {
        fail("high surrogate without its low half");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
  }

  // One UTF-8 sequence copied as it is, after checking it strictly (no overlongs, surrogates or
  // code points past U+10FFFF).
  void utf8_sequence(std::string& out) {
    const auto decoded = decode_utf8_at(text_, pos_);
    if (const auto* problem = std::get_if<std::string>(&decoded)) {
      fail(*problem);
    }
    // Inside the class the method's own name hides the type utf8_sequence, so the type is written
    // with its namespace.
    const std::size_t length = std::get<checkers::utf8_sequence>(decoded).length;
    out.append(text_.substr(pos_, length));
    pos_ += length;
  }

  std::string parse_string() {
    expect('"');
    std::string out;
    while (true) {
      if (at_end()) {
        fail("unterminated string");
      }
      // Where plain char is signed, bytes from 0x80 up would be negative and be taken for control
      // characters below.
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c < 0x20) {
        fail("raw control character in string");
      }
      if (c == '\\') {
        ++pos_;
        if (at_end()) {
          fail("unterminated escape");
        }
        escape(out);
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++pos_;
      } else {
        utf8_sequence(out);
      }
    }
  }

  json_value parse_array() {
    expect('[');
    json_value value;
    value.type = json_value::kind::array;
    skip_whitespace();
    // The empty array is settled before the loop, so after a comma a value is required: "[1,]"
    // fails at byte 3.
    if (peek() == ']') {
      ++pos_;
      return value;
    }
    while (true) {
      value.items.push_back(parse_value());
      skip_whitespace();
      if (peek() == ',' && !at_end()) {
        ++pos_;
        continue;
      }
      expect(']');
      return value;
    }
  }

  json_value parse_object() {
    expect('{');
    json_value value;
    value.type = json_value::kind::object;
    skip_whitespace();
    if (peek() == '}') {
      ++pos_;
      return value;
    }
    while (true) {
      skip_whitespace();
      std::string key = parse_string();
      // Refusing duplicates here keeps keys unique in parsed objects, which operator== counts on.
      if (value.find(key) != nullptr) {
        fail("duplicate key \"" + key + "\"");
      }
      skip_whitespace();
      expect(':');
      // Braced initialisers run from left to right, so the key is moved into place before the
      // value is parsed.
      value.members.push_back(json_member{std::move(key), parse_value()});
      skip_whitespace();
      if (peek() == ',' && !at_end()) {
        ++pos_;
        continue;
      }
      expect('}');
      return value;
    }
  }
};

void write_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void write(std::string& out, const json_value& value) {
  switch (value.type) {
    case json_value::kind::null:
      out += "null";
      break;
    case json_value::kind::boolean:
      out += value.boolean ? "true" : "false";
      break;
    case json_value::kind::number: {
      char number[32];
      // Seventeen significant digits are enough to tell any two doubles apart, at the price of 0.1
      // printing as 0.10000000000000001.
      std::snprintf(number, sizeof number, "%.17g", value.number);
      out += number;
      break;
    }
    case json_value::kind::string:
      write_string(out, value.text);
      break;
    case json_value::kind::array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        out += i == 0 ? "" : ",";
        write(out, value.items[i]);
      }
      out += ']';
      break;
    case json_value::kind::object:
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        out += i == 0 ? "" : ",";
        write_string(out, value.members[i].key);
        out += ':';
        write(out, value.members[i].value);
      }
      out += '}';
      break;
  }
}

}  // namespace

// The pointer leads into this value's members, so it dangles once they are changed or destroyed.
const json_value* json_value::find(std::string_view key) const {
  for (const json_member& member : members) {
    if (member.key == key) {
      return &member.value;
    }
  }
  return nullptr;
}

bool operator==(const json_value& a, const json_value& b) {
  if (a.type != b.type) {
    return false;
  }
  switch (a.type) {
    case json_value::kind::null:
      return true;
    case json_value::kind::boolean:
      return a.boolean == b.boolean;
    case json_value::kind::number:
      // Numbers compare as doubles, so 1 and 1.0 are equal however they were spelled.
      return a.number == b.number;
    case json_value::kind::string:
      return a.text == b.text;
    case json_value::kind::array:
      return a.items == b.items;
    case json_value::kind::object:
      // With equal sizes and unique keys, finding each of a's members in b is enough; no second
      // pass from b to a is needed.
      return a.members.size() == b.members.size() &&
             std::all_of(a.members.begin(), a.members.end(), [&](const json_member& member) {
               const json_value* other = b.find(member.key);
               return other != nullptr && *other == member.value;
             });
  }
  return false;
}

std::string to_json(const json_value& value) {
  std::string out;
  write(out, value);
  return out;
}

std::variant<json_value, std::string> parse_json(std::string_view text) {
  try {
    // Only parse_error is caught; others, such as running out of memory, pass through to the
    // caller.
    return reader(text).document();
  } catch (const parse_error& error) {
    return error.message;
  }
}

}  // namespace checkers
