/*
 * Writes one JSON object straight into a sink, with no copy of it kept. The constructor opens the
 * brace, each field method puts its key through `begin_field` and then its value, and `end` closes
 * the brace. Fields therefore appear in call order, and the caller must call `end` once, after the
 * last field, and add any line break itself.
 */
#include "report/json_writer.hpp"

#include <cstddef>

#include "report/cut_short.hpp"
#include "text/escape.hpp"
#include "text/numbers.hpp"

namespace harness::impl {

json_object::json_object(text::sink out) : out_(out) {
  out_.put("{");
}

// `empty_` puts the comma before every field but the first. Keys are not compared, so one given
// twice is written twice.
void json_object::begin_field(std::string_view key) {
  if (!empty_) {
    out_.put(",");
  }
  empty_ = false;
  text::put_json_string(key, out_);
  out_.put(":");
}

json_object& json_object::string(std::string_view key, std::string_view value) {
  begin_field(key);
  text::put_json_string(value, out_);
  return *this;
}

json_object& json_object::string_pieces(std::string_view key, const output_pieces& value) {
  begin_field(key);
  // Each piece is escaped on its own, inside one pair of quotes.
  out_.put("\"");
  // The content variant adds no quotes, so the pieces join into one string value.
  for_each_output_piece(
      value, [&](std::string_view piece) { text::put_json_string_content(piece, out_); });
  out_.put("\"");
  return *this;
}

json_object& json_object::number(std::string_view key, std::uint64_t value) {
  begin_field(key);
  text::number_buffer number;
  out_.put(text::decimal_text(number, value));
  return *this;
}

json_object& json_object::seconds(std::string_view key, std::chrono::nanoseconds value) {
  begin_field(key);
  text::number_buffer number;
  out_.put(text::decimal_seconds_text(number, value));
  return *this;
}

json_object& json_object::boolean(std::string_view key, bool value) {
  begin_field(key);
  out_.put(value ? "true" : "false");
  return *this;
}

// An empty span gives `[]`.
json_object& json_object::strings(std::string_view key, std::span<const std::string_view> values) {
  begin_field(key);
  out_.put("[");
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) {
      out_.put(",");
    }
    text::put_json_string(values[i], out_);
  }
  out_.put("]");
  return *this;
}

void json_object::end() {
  out_.put("}");
}

}  // namespace harness::impl
