#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A well-formedness checker and reader for the XML 1.0 that tests meet (no DTD, so only the five
// predefined entities): every character must be one XML 1.0 allows, tags must nest and match,
// attributes must be quoted and unique, and "&", "<" and "]]>" may appear only where the grammar
// allows them.
namespace checkers {

struct xml_attribute {
  std::string name;
  std::string value;  // decoded and normalised as a conforming parser reports it
};

struct xml_element {
  std::string name;
  std::vector<xml_attribute> attributes;
  std::vector<xml_element> children;
  std::string text;  // all character data directly inside, decoded, CDATA included

  /// The attribute's value, or nullptr.
  [[nodiscard]] const std::string* attribute(std::string_view key) const;
};

struct xml_document {
  std::string version;   // from the XML declaration; empty without one
  std::string encoding;  // likewise
  xml_element root;
};

/// Parses a whole document; on failure, a message with the byte offset.
std::variant<xml_document, std::string> parse_xml(std::string_view text);

}  // namespace checkers
