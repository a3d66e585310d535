#include "plan/child_role.hpp"

#include "cli/number.hpp"

namespace harness::impl {

std::string child_role_suffix(bool backtrace_note_pending, std::string_view test) {
  return std::string(backtrace_note_pending ? ":1:" : ":0:") + std::string(test);
}

std::optional<child_role> parse_child_role(std::string_view value) {
  const std::size_t first = value.find(':');
  if (first == std::string_view::npos || value.size() < first + 3 || value[first + 2] != ':' ||
      (value[first + 1] != '0' && value[first + 1] != '1')) {
    return std::nullopt;
  }
  const auto channel = parse_decimal(value.substr(0, first));
  const auto* number = std::get_if<std::uint64_t>(&channel);
  const std::string_view test = value.substr(first + 3);
  if (number == nullptr || test.empty()) {
    return std::nullopt;
  }
  return child_role{.result_channel = *number,
                    .backtrace_note_pending = value[first + 1] == '1',
                    .test = std::string(test)};
}

}  // namespace harness::impl
