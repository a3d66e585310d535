#pragma once

// A program started beside the test, with pipes to its standard input and output and an
// environment of the test's choosing, so that a test can hold it at a point and watch its order
// of events against another process. It starts as run_process does (same environment filtering,
// same quoting); only its pipes differ.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tests_support {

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
  std::string pending;  // read from the output, not yet handed out as a line
  std::optional<int> exit_status;
  std::optional<int> signal;
};

/// How a child ended and the rest of its output (standard output and error, interleaved).
struct child_result {
  std::string output;
  /// The exit status, or nullopt when a signal ended the child.
  std::optional<int> exit_status;
  std::optional<int> signal;
};

/// Starts `program` (a full path) with `arguments`, and this process's environment less every
/// variable that `leaks_into_children`, changed by `environment`. The child inherits no other
/// descriptor or handle of this process. Throws std::runtime_error when it cannot start.
child_process start_child(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment);

/// The next line of the child's output without its line end, or nothing once the output ended.
std::optional<std::string> read_line(child_process& child);

/// Whether the child has not ended yet.
bool still_running(child_process& child);

/// Whether the child waits for a file lock that another process holds, as far as the system
/// shows it (Linux: /proc/locks); nothing where it cannot be seen.
std::optional<bool> waiting_for_a_file_lock(const child_process& child);

/// Closes the child's standard input, reads the rest of its output and waits for its end.
child_result finish_child(child_process& child);

}  // namespace tests_support
