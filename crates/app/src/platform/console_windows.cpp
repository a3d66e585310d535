#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "platform/console.hpp"

namespace app::logging::platform {

namespace {

// Read during start-up, before anyone can have swapped std::cout's buffer: a different buffer
// later means that someone (the test harness) takes std::cout's output over.
const std::streambuf* const original_cout_buffer = std::cout.rdbuf();

// Large writes fail on some consoles: a line goes out in pieces of at most this many code units.
constexpr std::size_t console_chunk = 4096;

bool is_high_surrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

/// The line and its line feed as UTF-16; without MB_ERR_INVALID_CHARS, invalid bytes become
/// U+FFFD.
std::wstring widen_line(std::string_view line) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), size);
  }
  return wide + L'\n';
}

void write_console(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t chunk = std::min(text.size(), console_chunk);
    if (chunk < text.size() && is_high_surrogate(text[chunk - 1])) {
      --chunk;  // a surrogate pair goes out whole
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

}  // namespace

void mirror_line(std::string_view line) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (std::cout.rdbuf() != original_cout_buffer || !GetConsoleMode(output, &mode)) {
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n').flush();
    return;
  }
  std::cout.flush();  // what went to std::cout before comes first
  write_console(output, widen_line(line));
}

}  // namespace app::logging::platform
