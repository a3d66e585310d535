#pragma once

// Starting a child program with an environment of our choosing, for the fault-injection driver.

#include <filesystem>
#include <string>
#include <vector>

namespace fault_suite {

struct child_request {
  std::vector<std::string> argv;
  /// NAME=VALUE entries that replace or join this process's environment, which loses any
  /// LD_PRELOAD and FAULT_* of its own.
  std::vector<std::string> environment;
  /// Files that receive the child's standard output and standard error.
  std::filesystem::path standard_output;
  std::filesystem::path standard_error;
};

struct child_result {
  int exit_status = -1;  // 128 + the signal for a child that a signal ended
  std::string standard_output;
  std::string standard_error;
};

/// Runs the child to its end; a failure to start it is a test failure.
child_result run_child(const child_request& request);

/// The whole file, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace fault_suite
