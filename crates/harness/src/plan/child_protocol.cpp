/*
 * Turns the messages between a run and its child process into text and back. A role becomes one
 * environment entry, which the child parses at its start; the finished test's record becomes text
 * that the parent decodes against the token it expects. Both parsers answer malformed input with
 * nullopt, never with a partly filled value. Writer and reader spell out the same field order
 * separately, so a change to one needs the same change in the other.
 */
#include "plan/child_protocol.hpp"

#include <charconv>
#include <cstdint>
#include <utility>

#include "cli/number.hpp"

namespace harness::impl {

namespace {

constexpr std::string_view record_header = "harness-result 1 ";

// Takes a decimal number and the `end` right after it off the front of `text`: "12 3" with a space
// as `end` gives 12 and leaves "3". On failure, overflow included, `text` stays as it was.
std::optional<std::uint64_t> take_number(std::string_view& text, char end) {
  std::uint64_t value = 0;
  const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end-of-text test must come before `*rest`, which would otherwise read past the view.
  if (error != std::errc() || rest == text.data() + text.size() || *rest != end) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(rest - text.data()) + 1);
  return value;
}

// The length comes first, so the text itself may hold newlines: "3\na\nb" gives "a\nb".
std::optional<std::string> take_text(std::string_view& text) {
  const auto length = take_number(text, '\n');
  if (!length || *length > text.size()) {
    return std::nullopt;
  }
  std::string value(text.substr(0, *length));
  text.remove_prefix(*length);
  return value;
}

}  // namespace

// Channel 7 with the note pending, token 42 and test "a::b" give the value "7:1:42:a::b".
// `death_check` is not part of it.
std::string child_role_entry(const child_role& role) {
  return std::string(child_variable) + '=' + std::to_string(role.result_channel) +
         (role.backtrace_note_pending ? ":1:" : ":0:") + std::to_string(role.token) + ':' +
         role.test;
}

std::optional<child_role> parse_child_role(std::string_view value) {
  const std::size_t first = value.find(':');
  // The size test makes the reads at `first + 1` and `first + 2` valid.
  if (first == std::string_view::npos || value.size() < first + 3 || value[first + 2] != ':' ||
      (value[first + 1] != '0' && value[first + 1] != '1')) {
    return std::nullopt;
  }
  // Only the first three colons separate fields; later ones belong to the test's name, as in
  // "a::b".
  const std::size_t token_end = value.find(':', first + 3);
  if (token_end == std::string_view::npos) {
    return std::nullopt;
  }
  const auto channel = decimal_value(value.substr(0, first));
  const auto token = decimal_value(value.substr(first + 3, token_end - (first + 3)));
  const std::string_view test = value.substr(token_end + 1);
  if (!channel || !token || test.empty()) {
    return std::nullopt;
  }
  return child_role{.result_channel = *channel,
                    .backtrace_note_pending = value[first + 1] == '1',
                    .token = *token,
                    .test = std::string(test)};
}

std::string death_marker_line(death_marker marker, std::uint64_t token) {
  // Indexed by the enumerator's value, so the order must match `death_marker`.
  static constexpr std::string_view names[] = {"reached", "returned", "threw", "unreached",
                                               "aborted"};
  return "harness-death " + std::to_string(token) + ' ' +
         std::string(names[static_cast<unsigned>(marker)]) + '\n';
}

std::string encode_child_result(const test_record& record, bool backtrace_note_written,
                                std::uint64_t token) {
  std::string text(record_header);
  text += std::to_string(token) + '\n';
  text += std::to_string(static_cast<unsigned>(record.result)) + ' ' +
          std::to_string(static_cast<unsigned>(record.failure)) + ' ' +
          std::to_string(record.duration.count()) + ' ' + (backtrace_note_written ? '1' : '0') +
          '\n';
  for (const std::string* field : {&record.message, &record.failure_message}) {
    text += std::to_string(field->size()) + '\n' + *field;
  }
  return text;
}

std::optional<child_result> decode_child_result(std::string_view text, const test_descriptor& test,
                                                std::uint64_t token) {
  if (text.substr(0, record_header.size()) != record_header) {
    return std::nullopt;
  }
  text.remove_prefix(record_header.size());
  // A missing number compares unequal to `token` too, so this one test rejects both cases.
  if (take_number(text, '\n') != token) {
    return std::nullopt;
  }
  const auto result = take_number(text, ' ');
  const auto failure = take_number(text, ' ');
  const auto duration = take_number(text, ' ');
  const auto note = take_number(text, '\n');
  // These bounds come before the casts below; an enumerator added after either bound would be
  // rejected here until the bound moves.
  if (!result || *result > static_cast<unsigned>(outcome::time_limit_failed) || !failure ||
      *failure > static_cast<unsigned>(failure_kind::timeout) || !duration || !note || *note > 1) {
    return std::nullopt;
  }
  auto message = take_text(text);
  auto failure_message = take_text(text);
  // Bytes left over after the second text also make the record invalid.
  if (!message || !failure_message || !text.empty()) {
    return std::nullopt;
  }
  child_result decoded;
  // Keeps a pointer to the caller's descriptor, which must outlive the result.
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
