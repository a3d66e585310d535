#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/options.hpp"

namespace harness::impl {

/// A rejected command line: the message that follows "error: ".
struct command_line_error {
  std::string message;
};

/// What decides whether the gated options are accepted.
struct option_gates {
  /// -Z is accepted at all (the harness's bootstrap variable is set).
  bool development_build = false;
  /// The program declared the gated options stable: accepted without -Z unstable-options.
  bool gated_options_stable = false;
};

/// Parses the arguments after the program path.
std::variant<options, command_line_error> parse_command_line(const std::vector<std::string>& args,
                                                             const option_gates& gates);

}  // namespace harness::impl
