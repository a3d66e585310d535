#pragma once

// A model of the log writer's file-system steps, written independently of its code: the steps of
// write_log_line and rotate_logs applied to an in-memory tree, each step a call that can fail by
// the same rules as the fault shim's. The driver compares the model's result, call trace and tree
// with what the real call did under the shim.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fault_suite {

/// The operations that the shim watches, by the names it uses.
enum class fs_op { mkdir, stat, open, readdir, write, rename, unlink, close };

inline const std::vector<fs_op> every_fs_op = {fs_op::mkdir,   fs_op::stat,  fs_op::open,
                                               fs_op::readdir, fs_op::write, fs_op::rename,
                                               fs_op::unlink,  fs_op::close};

std::string_view name_of(fs_op op);

/// Which watched calls fail, as the shim reads it from its environment.
struct fault_plan {
  std::vector<fs_op> ops;
  long fail_at = 0;  // 0: nothing fails
  int error = 0;
  bool persistent = false;
  long short_write = -1;  // >= 0: an injected write passes at most this many bytes instead
  /// A real limit on file size (RLIMIT_FSIZE): a write beyond it is cut short, then fails EFBIG.
  std::optional<std::uint64_t> file_size_limit;
};

/// Directories and files below the fault directory, by path relative to it ("." is the root).
struct tree {
  std::set<std::string> directories;
  std::map<std::string, std::string> files;

  friend bool operator==(const tree&, const tree&) = default;
};

/// The error of a write that took no bytes, which has no errno.
inline constexpr int write_zero_error = -1;

/// What a call did in the model.
struct model_outcome {
  std::optional<int> error;  // the errno value (or write_zero_error) returned; nothing on success
  std::string mirrored;      // what reached standard output
  std::vector<std::string> trace;  // the watched calls, in the shim's trace format
  tree after;
};

struct model_config {
  std::size_t max_files;
  std::uint64_t max_bytes;
  bool mirror_to_console;
};

/// write_log_line(dir, config, line), with `dir` relative to the root.
model_outcome model_write_log_line(const tree& start, const fault_plan& plan,
                                   const std::string& dir, const model_config& config,
                                   std::string_view line);

/// rotate_logs(dir, max_files), with `dir` relative to the root; max_files below the largest
/// std::size_t.
model_outcome model_rotate_logs(const tree& start, const fault_plan& plan, const std::string& dir,
                                std::size_t max_files);

/// "dir/name", or "name" when `dir` is ".".
std::string join(const std::string& dir, std::string_view name);

/// A tree as text, for failure messages.
std::string render(const tree& t);

/// How the harness's checks show a tree.
inline std::string describe(const tree& t) {
  return render(t);
}

}  // namespace fault_suite
