#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "events/events.hpp"
#include "text/sink.hpp"

namespace harness::impl {

/// Writes one JSON object to a sink, field by field, in the order called; strings are escaped.
/// Allocates nothing, so the crash path writes with it too. Keys are the reports' own names.
class json_object {
 public:
  explicit json_object(text::sink out);

  json_object& string(std::string_view key, std::string_view value);
  /// One string from several pieces (captured output cut at its limit).
  json_object& string_pieces(std::string_view key, const output_pieces& value);
  json_object& number(std::string_view key, std::uint64_t value);
  /// Seconds as a decimal number, e.g. 0.25.
  json_object& seconds(std::string_view key, std::chrono::nanoseconds value);
  json_object& boolean(std::string_view key, bool value);
  json_object& strings(std::string_view key, std::span<const std::string_view> values);

  /// An array of objects, one per item, each written by `write(item, object)`.
  template <class Items, class Write>
  json_object& objects(std::string_view key, const Items& items, Write write) {
    begin_field(key);
    out_.put("[");
    bool first = true;
    for (const auto& item : items) {
      if (!first) {
        out_.put(",");
      }
      first = false;
      json_object element(out_);
      write(item, element);
      element.end();
    }
    out_.put("]");
    return *this;
  }

  /// Closes the object.
  void end();

 private:
  void begin_field(std::string_view key);

  text::sink out_;
  bool empty_ = true;
};

}  // namespace harness::impl
