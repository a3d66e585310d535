#pragma once

#include <cstddef>
#include <string>

namespace tests_support {

/// One argument quoted for a Windows command line, so that the child's CommandLineToArgvW (and the
/// C runtime's own parser) gives it back unchanged: backslashes count only before a quote.
inline std::wstring quoted_windows_argument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace tests_support
