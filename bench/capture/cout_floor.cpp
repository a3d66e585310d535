// The floor of writing through the one std::cout: THREADS plain std::threads each write LINES
// lines, as `std::cout << line << '\n'`, and nothing else. Run with standard output on /dev/null.
//
//   cout_floor THREADS LINES [stdio|discard]
//
// `stdio` (the default) keeps std::cout's own buffer, which hands every write to C's stdout;
// `discard` puts a buffer that drops every write under std::cout, so that what is left is the
// stream object itself, which every thread writes to (its width is reset after every insertion).

#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "chatty_line.hpp"

namespace {

class discarding_buffer final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
};

void write_lines(long count) {
  const std::string line(bench::chatty_line);
  for (long i = 0; i < count; ++i) {
    std::cout << line << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: cout_floor THREADS LINES [stdio|discard]\n";
    return 2;
  }
  const long threads = std::strtol(argv[1], nullptr, 10);
  const long lines = std::strtol(argv[2], nullptr, 10);
  const std::string_view mode = argc == 4 ? argv[3] : "stdio";
  if (threads < 1 || lines < 0 || (mode != "stdio" && mode != "discard")) {
    std::cerr << "usage: cout_floor THREADS LINES [stdio|discard]\n";
    return 2;
  }
  discarding_buffer discard;
  std::streambuf* const saved = mode == "discard" ? std::cout.rdbuf(&discard) : nullptr;
  std::vector<std::thread> workers;
  for (long i = 0; i < threads; ++i) {
    workers.emplace_back(write_lines, lines);
  }
  for (auto& worker : workers) {
    worker.join();
  }
  if (saved != nullptr) {
    std::cout.rdbuf(saved);
  }
  return 0;
}
