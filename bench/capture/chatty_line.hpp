#pragma once

#include <cstdlib>
#include <string_view>

// The line every chatty program writes: 60 bytes and a line end, as a test's progress note might.
namespace bench {
inline constexpr std::string_view chatty_line =
    "step 0042 of the chatty test: wrote 128 bytes, read 96 bytes";
inline constexpr long chatty_tests = 50;
inline constexpr long chatty_lines = 1000;

/// CHATTY_LINES, or 1,000: with 0 the programs time everything but the writing.
inline long lines_per_test() {
  const char* lines = std::getenv("CHATTY_LINES");
  return lines != nullptr ? std::strtol(lines, nullptr, 10) : chatty_lines;
}
}  // namespace bench
