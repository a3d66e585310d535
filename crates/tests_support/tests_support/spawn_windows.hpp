#pragma once

// The one way the support code starts a program on Windows, shared by run_process and
// start_child.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace tests_support::windows {

/// `text` (UTF-8) as UTF-16.
std::wstring widen(const std::string& text);

/// Starts `program` with `arguments`, quoted for its command line, and this process's environment
/// less every variable that `leaks_into_children`, changed by `environment`. Its standard handles
/// are `input`, `output` and `error` (any may be null), and they are the only handles it inherits.
/// Throws std::runtime_error when it cannot start.
PROCESS_INFORMATION spawn(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment, HANDLE input,
                          HANDLE output, HANDLE error);

}  // namespace tests_support::windows
