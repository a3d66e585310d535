#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tests_support {

struct process_result {
  std::string standard_output;
  std::string standard_error;
  /// The exit status, or nullopt when a signal ended the process.
  std::optional<int> exit_status;
  std::optional<int> signal;
  /// The process ran past `process_options::time_limit` and was killed (POSIX only).
  bool timed_out = false;
  /// Its peak resident memory in KiB, where the system tells (POSIX).
  std::optional<long> peak_memory_kib{};
};

struct process_options {
  std::vector<std::string> arguments;
  /// Variables set for the child on top of the parent's environment, from which every HARNESS_*
  /// variable and every variable of a test runner (`leaks_into_children`) is removed first so that
  /// the outer run cannot leak into the inner one.
  std::map<std::string, std::string> environment;
  /// Where the child's standard output goes instead of a pipe (e.g. "/dev/full").
  std::optional<std::string> standard_output_path;
  /// Gives the child a pipe as standard output whose reading end is already closed, as when the
  /// reader of a pipeline went away (POSIX only).
  bool standard_output_unread = false;
  /// Kills the process (SIGKILL) when it runs longer, so that a hang fails a test instead of
  /// stopping the suite (POSIX only).
  std::optional<int> time_limit_seconds{};
  /// Sends the child files `stdout` and `stderr` in this folder instead of pipes, read back once
  /// it has ended, so that what it leaves running cannot hold the run open (POSIX only).
  std::optional<std::string> output_folder{};
  /// Sends `signal` to the child once the file `signal_when_exists` exists (POSIX only, with
  /// `output_folder`).
  std::optional<std::string> signal_when_exists{};
  int signal = 0;
};

/// Whether the outer run's variable `name` is kept from the programs that a test starts: the
/// harness's own, and those by which Bazel shards a run and asks for its reports.
bool leaks_into_children(std::string_view name);

/// Runs `program` to completion and collects both output streams.
process_result run_process(const std::string& program, const process_options& options);

}  // namespace tests_support
