#pragma once

#include <string>
#include <vector>

#include "tests_support/text.hpp"

namespace tests_support {

/// One run of a program whose whole output is compared with committed expected files. A suite
/// keeps its cases as the rows of one table, so that each is a test of its own.
struct golden_case {
  std::string label;    // the row's test name
  std::string program;  // a program in the suite's programs folder
  std::vector<std::string> arguments;
  environment variables;
  int exit_status = 0;
  /// Files in the suite's expected folder; a stream whose file is not named must be empty.
  std::string standard_output_file{};
  std::string standard_error_file{};
  /// A variable set to a new, empty folder for this run alone (for a program that keeps state
  /// between the tries of a test); the folder is removed after the run. Several variables,
  /// separated by spaces, name the same folder (TMPDIR and Windows' TMP and TEMP). The folder's
  /// path in the output reads "<SCRATCH>", and a 16-digit hex part of a name in it "<UNIQUE>".
  std::string scratch_variable{};
  /// A file in the expected folder that lists what the run left in the scratch folder, one line
  /// per entry (a directory's name ends in '/', its entries follow it), sorted, named as the
  /// output's are normalised; none named: nothing is compared.
  std::string scratch_listing_file{};
};

/// Runs the program at `program_path` as `c` says and fails the calling test with a readable
/// difference when its normalised output or exit status differs from the expected ones in
/// `expected_folder`. With BLACKBOX_BLESS=1 in the environment the named expected files are
/// rewritten from the actual output instead (review them before committing).
void check_golden(const golden_case& c, const std::string& program_path,
                  const std::string& expected_folder);

}  // namespace tests_support
