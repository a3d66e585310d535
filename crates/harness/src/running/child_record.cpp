/*
 * Turns a finished test's record into the text a child sends its parent, and back again. Encoder
 * and decoder must agree on the order of the fields, so a change to one needs the same change in
 * the other. Decoding works from the front: the two take helpers shorten the view they are given,
 * and a failed check yields nullopt instead of a partly filled result.
 */
#include "running/child_record.hpp"

#include <charconv>
#include <cstdint>

namespace harness::impl {

namespace {

constexpr std::string_view header = "harness-result 1 ";

std::optional<std::uint64_t> take_number(std::string_view& text, char end) {
  std::uint64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number that runs to the end of the text is refused, as it may have been cut off. From "12 0"
  // with a space as end, 12 is taken and "0" remains.
  if (error != std::errc() || rest == text.data() + text.size() || *rest != end) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
  return value;
}

std::optional<std::string> take_text(std::string_view& text) {
  const auto length = take_number(text, '\n');
  // This must come before substr, which would quietly return a shorter text when the length
  // exceeds what is left.
  if (!length || *length > text.size()) {
    return std::nullopt;
  }
  std::string value(text.substr(0, *length));
  text.remove_prefix(*length);
  return value;
}

}  // namespace

std::string encode_child_result(const test_record& record, bool backtrace_note_written,
                                std::uint64_t token) {
  std::string text(header);
  text += std::to_string(token) + '\n';
  text += std::to_string(static_cast<unsigned>(record.result)) + ' ' +
          std::to_string(static_cast<unsigned>(record.failure)) + ' ' +
          std::to_string(record.duration.count()) + ' ' + (backtrace_note_written ? '1' : '0') +
          '\n';
  for (const std::string* field : {&record.message, &record.failure_message}) {
    // The byte count lets a message hold line feeds or digits of its own: a, line feed, b is sent
    // as 3, a line feed and those three bytes.
    text += std::to_string(field->size()) + '\n' + *field;
  }
  return text;
}

std::optional<child_result> decode_child_result(std::string_view text, const test_descriptor& test,
                                                std::uint64_t token) {
  if (text.substr(0, header.size()) != header) {
    return std::nullopt;
  }
  text.remove_prefix(header.size());
  // A missing number also compares unequal to the token, so it is refused here too.
  if (take_number(text, '\n') != token) {
    return std::nullopt;
  }
  const auto result = take_number(text, ' ');
  const auto failure = take_number(text, ' ');
  const auto duration = take_number(text, ' ');
  const auto note = take_number(text, '\n');
  // The casts below depend on these bounds, which take time_limit_failed and timeout as the
  // highest values; an enumerator added after either must move its bound.
  if (!result || *result > static_cast<unsigned>(outcome::time_limit_failed) || !failure ||
      *failure > static_cast<unsigned>(failure_kind::timeout) || !duration || !note || *note > 1) {
    return std::nullopt;
  }
  auto message = take_text(text);
  auto failure_message = take_text(text);
  // Bytes left over after the second text mean this is not exactly one record.
  if (!message || !failure_message || !text.empty()) {
    return std::nullopt;
  }
  child_result decoded;
  decoded.record.test = &test;
  decoded.record.result = static_cast<outcome>(*result);
  decoded.record.failure = static_cast<failure_kind>(*failure);
  decoded.record.duration = std::chrono::nanoseconds(static_cast<std::int64_t>(*duration));
  decoded.record.message = std::move(*message);
  decoded.record.failure_message = std::move(*failure_message);
  decoded.backtrace_note_written = *note == 1;
  return decoded;
}

}  // namespace harness::impl
