#pragma once

#include <string>
#include <string_view>

#include "text/sink.hpp"

// Escaping for the machine-readable formats (JSON Lines, JUnit XML, the JSON listing). Test names
// and captured output are arbitrary bytes, so every string goes through these. `harness::quoted`
// (public, in check.hpp) is the third dialect: the debug quoting of failure messages.
namespace harness::impl::text {

/// `bytes` as a JSON string literal, quotes included: invalid UTF-8 becomes U+FFFD, quotes,
/// backslashes and control characters are escaped.
std::string json_string(std::string_view bytes);

/// `bytes` as XML 1.0 character data: invalid UTF-8 and the characters XML 1.0 forbids (C0
/// controls other than tab, line feed and carriage return; U+FFFE, U+FFFF) become U+FFFD, markup
/// characters become references. Carriage returns are written as references so that parsers do
/// not fold them into line feeds.
std::string xml_text(std::string_view bytes);

/// `xml_text`, also writing tab and line feed as references: parsers turn literal ones inside an
/// attribute value into blanks.
std::string xml_attribute(std::string_view bytes);

/// The same three, written to `out` piece by piece; they allocate nothing.
void put_json_string(std::string_view bytes, sink out);
/// `put_json_string` without the quotes, for a string written in several pieces.
void put_json_string_content(std::string_view bytes, sink out);
void put_xml_text(std::string_view bytes, sink out);
void put_xml_attribute(std::string_view bytes, sink out);

}  // namespace harness::impl::text
