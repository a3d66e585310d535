#pragma once

// The log writer's algorithm written by hand with the fewest POSIX system calls it needs: the
// yardstick that the benchmarks hold write_log_line and rotate_logs against.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

/// Precomputed paths of one log directory.
struct baseline_dir {
  std::string dir;
  std::string active;
};

baseline_dir make_baseline_dir(const std::string& dir);

/// stat the directory (mkdir where missing), stat the active file, rotate when it is full, open,
/// write the line, write the line feed, close. Returns 0 or an errno value.
int baseline_write(const baseline_dir& paths, std::size_t max_files, std::uint64_t max_bytes,
                   std::string_view line);

/// The rotation as an index walk from max_files - 1 down to 1, one stat per index. Returns 0 or
/// an errno value.
int baseline_rotate(const baseline_dir& paths, std::size_t max_files);

}  // namespace bench
