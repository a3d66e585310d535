// Mirrors lines with write_log_line, so that a test can read them off a console:
//   log_writer_mirror_probe DIR
// std::cout prints between the calls, so the screen shows whether the order held, and the last
// call runs with std::cout taken over, as the test harness takes it.
// Exit status 0 on success; 1 with the error's rendering on standard error; 2 on bad arguments.

#include <iostream>
#include <sstream>
#include <string>

#include <brenvok/logging.hpp>

namespace {

bool mirror(const char* dir, const std::string& line) {
  const app::logging::LogConfig config{
      .max_files = 2, .max_bytes = 1u << 20, .mirror_to_console = true};
  const auto written = app::logging::write_log_line(dir, config, line);
  if (!written) {
    std::cerr << app::logging::describe(written.error()) << '\n';
  }
  return written.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: log_writer_mirror_probe DIR\n";
    return 2;
  }
  // One code unit ahead of whole four-unit groups, so that some piece of a long line ends
  // between the two halves of a surrogate pair unless the writer takes care.
  std::string long_line = "x";
  for (int i = 0; i < 6000; ++i) {
    long_line += "\u00e9\u2014\U0001F600";
  }
  std::cout << "before\n";
  bool ok = mirror(argv[1], "fa\u00e7ade \u2014 na\u00efve \U0001F600");
  std::cout << "between\n";
  ok = ok && mirror(argv[1], "bad \xff; cut \xe2\x82 end");
  ok = ok && mirror(argv[1], long_line + "|");
  std::cout << "after\n";

  std::ostringstream taken;
  std::streambuf* const console = std::cout.rdbuf(taken.rdbuf());
  ok = ok && mirror(argv[1], "taken \u00e9");
  std::cout.rdbuf(console);
  std::cout << "taken over: " << (taken.str() == "taken \u00e9\n" ? "yes" : "no") << '\n';
  return ok ? 0 : 1;
}
