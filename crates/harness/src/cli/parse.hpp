#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"
#include "cli/options.hpp"

namespace harness::impl {

/// What decides whether the gated options are accepted.
struct option_gates {
  /// -Z is accepted at all (the harness's bootstrap variable is set).
  bool development_build = false;
  /// The program declared the gated options stable: accepted without -Z unstable-options.
  bool gated_options_stable = false;
};

/// Parses the arguments after the program path; a rejected command line is a `plain` error whose
/// message follows "error: ".
result<options> parse_command_line(const std::vector<std::string>& args, const option_gates& gates);

}  // namespace harness::impl
