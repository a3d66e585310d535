// Makes one call of the log writer and reports its result, for the fault-injection driver:
//   fault_probe [--file-size-limit BYTES] write DIR MAX_FILES MAX_BYTES MIRROR(0|1) LINE
//   fault_probe [--file-size-limit BYTES] rotate DIR MAX_FILES
// --file-size-limit sets RLIMIT_FSIZE and ignores SIGXFSZ, so that a write reaching the limit
// comes back short (and the next one fails with EFBIG) instead of killing the probe.
// Standard output carries only what write_log_line mirrors; standard error gets the report:
//   result ok | result error KIND OS_CODE|none
//   leaked N [fd ...]   (descriptors open after the call that were not open before it)
// Exit status 0 when the report was written, 2 on bad arguments.

#include <fcntl.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <brenvok/logging.hpp>

namespace {

using app::logging::io_error;

constexpr int highest_checked_fd = 1024;

std::vector<bool> open_descriptors() {
  std::vector<bool> open(highest_checked_fd, false);
  for (int fd = 0; fd < highest_checked_fd; ++fd) {
    open[static_cast<std::size_t>(fd)] = ::fcntl(fd, F_GETFD) != -1;
  }
  return open;
}

std::size_t number(const char* text) {
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

void report_error(const io_error& error) {
  std::cerr << "result error " << app::logging::to_string(error.kind) << ' '
            << (error.os_code ? std::to_string(*error.os_code) : std::string("none")) << '\n';
}

}  // namespace

bool limit_file_size(const char* bytes) {
  const auto limit = static_cast<rlim_t>(std::strtoull(bytes, nullptr, 10));
  const rlimit both{limit, limit};
  return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &both) == 0;
}

int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--file-size-limit") {
    if (!limit_file_size(argv[2])) {
      std::cerr << "cannot limit the file size\n";
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const bool write_call = args.size() == 6 && args[0] == "write";
  const bool rotate_call = args.size() == 3 && args[0] == "rotate";
  if (!write_call && !rotate_call) {
    std::cerr << "usage: fault_probe [--file-size-limit BYTES] write DIR MAX_FILES MAX_BYTES "
                 "MIRROR LINE\n"
                 "       fault_probe [--file-size-limit BYTES] rotate DIR MAX_FILES\n";
    return 2;
  }

  const std::vector<bool> before = open_descriptors();
  if (write_call) {
    const app::logging::LogConfig config{
        .max_files = number(argv[3]),
        .max_bytes = std::strtoull(argv[4], nullptr, 10),
        .mirror_to_console = args[4] == "1",
    };
    const auto written = app::logging::write_log_line(argv[2], config, argv[6]);
    if (written) {
      std::cerr << "result ok\n";
    } else {
      report_error(written.error());
    }
  } else {
    const auto rotated = app::logging::rotate_logs(argv[2], number(argv[3]));
    if (rotated) {
      std::cerr << "result ok\n";
    } else {
      report_error(rotated.error());
    }
  }
  const std::vector<bool> after = open_descriptors();

  std::string leaked;
  int leaks = 0;
  for (std::size_t fd = 0; fd < after.size(); ++fd) {
    if (after[fd] && !before[fd]) {
      ++leaks;
      leaked += ' ' + std::to_string(fd);
    }
  }
  std::cerr << "leaked " << leaks << leaked << '\n';
  return 0;
}
