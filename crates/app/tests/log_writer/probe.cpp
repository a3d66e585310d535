// Calls write_log_line once, so that a test can watch from outside what it prints:
//   log_writer_probe DIR MAX_FILES MAX_BYTES MIRROR(0|1) LINE
// Exit status 0 on success; 1 with the error's rendering on standard error; 2 on bad arguments.

#include <cstdlib>
#include <iostream>
#include <string>

#include <brenvok/logging.hpp>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: log_writer_probe DIR MAX_FILES MAX_BYTES MIRROR LINE\n";
    return 2;
  }
  const app::logging::LogConfig config{
      .max_files = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)),
      .max_bytes = std::strtoull(argv[3], nullptr, 10),
      .mirror_to_console = std::string(argv[4]) == "1",
  };
  const auto written = app::logging::write_log_line(argv[1], config, argv[5]);
  if (!written) {
    std::cerr << app::logging::describe(written.error()) << '\n';
    return 1;
  }
  return 0;
}
