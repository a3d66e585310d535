#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A strict JSON reader for tests (RFC 8259): it rejects anything a conforming parser may reject,
// so that text it accepts is read by any JSON parser.
namespace checkers {

struct json_member;

struct json_value {
  enum class kind : unsigned char { null, boolean, number, string, array, object };
  kind type = kind::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's decoded UTF-8
  std::vector<json_value> items;
  std::vector<json_member> members;  // in document order

  /// The member named `key`, or nullptr (also when this is not an object).
  [[nodiscard]] const json_value* find(std::string_view key) const;
};

struct json_member {
  std::string key;
  json_value value;
};

/// Deep equality; object members compare regardless of their order.
bool operator==(const json_value& a, const json_value& b);

/// Compact JSON text of `value`, for failure messages.
std::string to_json(const json_value& value);

/// How the harness's checks show a value: as its JSON text.
inline std::string describe(const json_value& value) {
  return to_json(value);
}

/// Parses one JSON text; on failure, a message with the byte offset. Duplicate object keys, lone
/// surrogate escapes and invalid UTF-8 are errors.
std::variant<json_value, std::string> parse_json(std::string_view text);

}  // namespace checkers
