// 50 tests that each write 1,000 lines to std::cout, on our harness (captured by default).

#include <iostream>
#include <string>

#include "chatty_line.hpp"
#include "chatty_tests.hpp"
#include "harness/harness.hpp"

namespace {
void write_lines() {
  const std::string line(bench::chatty_line);
  static const long lines = bench::lines_per_test();
  for (long i = 0; i < lines; ++i) {
    std::cout << line << '\n';
  }
}
}  // namespace

#define CHATTY_TEST(number)       \
  HARNESS_TEST(chatty_##number) { \
    write_lines();                \
  }
CHATTY_FIFTY(CHATTY_TEST)

HARNESS_MAIN()
