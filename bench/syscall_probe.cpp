// Makes N calls of write_log_line (or of the baseline) into DIR, so that `strace -c` can count
// the system calls of one call from the difference between two values of N:
//   syscall_probe ours|baseline DIR N [MAX_BYTES]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include <brenvok/logging.hpp>
#include "baseline.hpp"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: syscall_probe ours|baseline DIR N [MAX_BYTES]\n", stderr);
    return 2;
  }
  const std::string_view which = argv[1];
  const std::string dir = argv[2];
  const long count = std::strtol(argv[3], nullptr, 10);
  const std::uint64_t max_bytes =
      argc > 4 ? std::strtoull(argv[4], nullptr, 10) : std::numeric_limits<std::uint64_t>::max();
  constexpr std::string_view line = "2024-01-01T00:00:00Z info request served in 12 ms";
  const app::logging::LogConfig config{
      .max_files = 3, .max_bytes = max_bytes, .mirror_to_console = false};
  const auto paths = bench::make_baseline_dir(dir);
  const std::filesystem::path log_dir = dir;
  for (long i = 0; i < count; ++i) {
    if (which == "ours") {
      if (!app::logging::write_log_line(log_dir, config, line)) {
        return 1;
      }
    } else if (bench::baseline_write(paths, 3, max_bytes, line) != 0) {
      return 1;
    }
  }
  return 0;
}
