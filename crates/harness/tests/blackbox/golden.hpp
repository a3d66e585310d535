#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace blackbox {

/// One run of a program whose whole output is compared with committed expected files:
/// expected/NAME.stdout and expected/NAME.stderr (an absent file means empty output).
struct golden_case {
  std::string name;
  std::string program;  // a fixture or test program in the build's bin folder
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  int exit_status = 0;
};

/// Runs each case and fails the calling test with a readable difference for every case whose
/// normalised output or exit status differs. With BLACKBOX_BLESS=1 in the environment the
/// expected files are rewritten from the actual output instead (review them before committing).
void check_golden_cases(const std::vector<golden_case>& cases);

/// The path of a program in the build's bin folder.
std::string program_path(const std::string& name);

}  // namespace blackbox
