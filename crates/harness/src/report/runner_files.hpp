#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace harness::impl {

/// Creates an empty file at `path`, when there is one: the way an outer test runner (Bazel) asks a
/// program to acknowledge a protocol. A file that cannot be created is a `main_thread` error;
/// `what` names the file in its message.
result<void> touch_runner_file(const std::optional<std::string>& path, std::string_view what);

/// The premature-exit file exists while the run does: a process that dies or exits from inside a
/// test leaves it behind, which tells the outer runner that the report is incomplete.
class premature_exit_marker {
 public:
  /// An error when the file cannot be created, as touch_runner_file.
  result<void> create();
  explicit premature_exit_marker(const std::optional<std::string>& path) : path_(path) {}
  ~premature_exit_marker();
  premature_exit_marker(const premature_exit_marker&) = delete;
  premature_exit_marker& operator=(const premature_exit_marker&) = delete;

 private:
  const std::optional<std::string>& path_;
  bool created_ = false;
};

}  // namespace harness::impl
