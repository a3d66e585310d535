#pragma once

#include <string_view>

// The line every chatty program writes: 60 bytes and a line end, as a test's progress note might.
namespace bench {
inline constexpr std::string_view chatty_line =
    "step 0042 of the chatty test: wrote 128 bytes, read 96 bytes";
inline constexpr long chatty_tests = 50;
inline constexpr long chatty_lines = 1000;
}  // namespace bench
