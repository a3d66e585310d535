/*
 * Quotes text for failure messages, with line ends and other ASCII control characters escaped.
 * `escape_invalid_utf8` splits the bytes into characters and writes invalid ones as `\xNN` itself;
 * the lambda gets the valid ones, and both append to `out` in order.
 */
#include <cstdio>

#include "harness/check.hpp"
#include "text/byte_escape.hpp"

namespace harness {

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  impl::text::escape_invalid_utf8(out, text, [&out](std::string_view sequence) {
    // Longer sequences are not ASCII and need no escape, so the switch sees single ASCII bytes.
    if (sequence.size() > 1) {
      out += sequence;
      return;
    }
    switch (const char c = sequence[0]) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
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
      case '\0':
        out += "\\0";
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
          out += escaped;
        } else {
          out += c;
        }
      }
    }
  });
  out += '"';
  return out;
}

}  // namespace harness
