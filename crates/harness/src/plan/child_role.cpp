/*
 * Writes and reads the colon-separated text that tells a child process which test to run. The
 * writer leaves out the leading channel number, while the parser expects the complete value and
 * rejects it whole if one field is malformed.
 */
#include "plan/child_role.hpp"

#include "cli/number.hpp"

namespace harness::impl {

namespace {

std::optional<std::uint64_t> number_in(std::string_view text) {
  const auto parsed = parse_decimal(text);
  const auto* number = std::get_if<std::uint64_t>(&parsed);
  return number != nullptr ? std::optional(*number) : std::nullopt;
}

}  // namespace

std::string child_role_suffix(bool backtrace_note_pending, std::uint64_t token,
                              std::string_view test) {
  return std::string(backtrace_note_pending ? ":1:" : ":0:") + std::to_string(token) + ':' +
         std::string(test);
}

std::optional<child_role> parse_child_role(std::string_view value) {
  const std::size_t first = value.find(':');
  // The length test comes before the indexing and keeps it in range. In "3:1:42:a::b" the first
  // colon is at 1, the note flag at 2, its colon at 3, and the token starts at 4.
  if (first == std::string_view::npos || value.size() < first + 3 || value[first + 2] != ':' ||
      (value[first + 1] != '0' && value[first + 1] != '1')) {
    return std::nullopt;
  }
  const std::size_t token_end = value.find(':', first + 3);
  if (token_end == std::string_view::npos) {
    return std::nullopt;
  }
  const auto channel = number_in(value.substr(0, first));
  const auto token = number_in(value.substr(first + 3, token_end - (first + 3)));
  // Everything after the third colon is the name, so colons inside it survive: the example above
  // gives "a::b".
  const std::string_view test = value.substr(token_end + 1);
  if (!channel || !token || test.empty()) {
    return std::nullopt;
  }
  return child_role{.result_channel = *channel,
                    .backtrace_note_pending = value[first + 1] == '1',
                    .token = *token,
                    .test = std::string(test)};
}

}  // namespace harness::impl
