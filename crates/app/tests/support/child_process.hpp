#pragma once

// A program of ours started beside the test, with pipes to its standard input and output and an
// environment of the test's choosing, so that a test can hold it at a point and watch its order
// of events against another process.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_files.hpp"

namespace app::test_support {

/// A variable set for a child, replacing the one of the same name that this process has.
struct environment_entry {
  std::string name;
  std::string value;
};

/// Variables that tell a test program which shard it runs and where a test runner wants its
/// reports (Bazel, CI jobs). They belong to the run of this process: a child is a run of its own,
/// which must neither shrink to a shard nor overwrite this run's reports, so it never gets them.
inline constexpr std::array<std::string_view, 7> test_runner_variables{
    "TEST_TOTAL_SHARDS",        "TEST_SHARD_INDEX",     "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE",
    "TEST_PREMATURE_EXIT_FILE", "HARNESS_TOTAL_SHARDS", "HARNESS_SHARD_INDEX"};

inline bool is_test_runner_variable(std::string_view name) {
  return std::find(test_runner_variables.begin(), test_runner_variables.end(), name) !=
         test_runner_variables.end();
}

/// A running child: its standard input is a pipe that the test closes to tell it to go on; its
/// standard output and error come back through one pipe.
struct child_process {
#if defined(_WIN32)
  void* process = nullptr;  // HANDLE
  void* input = nullptr;
  void* output = nullptr;
#else
  int pid = -1;
  int input = -1;
  int output = -1;
#endif
  std::string pending;             // read from the output, not yet handed out as a line
  std::optional<int> exit_status;  // once the child has ended
};

/// Starts `argv[0]` (a full path) with `argv` and this process's environment, less the
/// `test_runner_variables`, changed by `environment`. The child inherits no other descriptor or
/// handle of this process.
io_result<child_process> start_child(const std::vector<std::string>& argv,
                                     const std::vector<environment_entry>& environment);

/// The next line of the child's output without its line end, or nothing once the output ended.
std::optional<std::string> read_line(child_process& child);

/// Whether the child has not ended yet.
bool still_running(child_process& child);

/// Whether the child waits for a file lock that another process holds, as far as the system
/// shows it (Linux: /proc/locks); nothing where it cannot be seen.
std::optional<bool> waiting_for_a_file_lock(const child_process& child);

/// Closes the child's standard input, reads the rest of its output and waits for its end.
io_result<command_output> finish_child(child_process& child);

}  // namespace app::test_support
