/*
 * Runs a child program on Windows with two anonymous pipes, one to its standard input and one from
 * its standard output and error. start_child builds the environment block and command line and
 * hands the process and pipe handles to a child_process, which owns them from then on. Output
 * gathers in its pending text, from which read_line takes whole lines and finish_child takes the
 * rest. finish_child must come last, since it closes the handles that the other calls use.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>

#include "platform/file.hpp"
#include "support/child_process.hpp"
#include "tests_support/windows_quoting.hpp"

namespace app::test_support {

namespace {

logging::io_unexpected last_failure(std::string operation) {
  return logging::io_unexpected(
      logging::platform::os_error(static_cast<int>(GetLastError()), std::move(operation)));
}

// The path constructor does the conversion, reading the text in the system's native narrow
// encoding.
std::wstring wide(const std::string& text) {
  return std::filesystem::path(text).wstring();
}

// Windows treats variable names without regard to case, so Path and PATH must count as one.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

/// This process's environment block changed by `changes`, sorted by name as Windows expects.
std::wstring changed_environment(const std::vector<environment_entry>& changes) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of null-terminated strings closed by an empty one, so each step skips an
  // entry and its terminator.
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    // In "=C:=C:\work" the search from position 1 finds the second "=", so the name is "=C:".
    const std::wstring_view text = entry;
    // Names of the per-drive directories start with "=", which is not the separator.
    const std::wstring_view name = text.substr(0, text.find(L'=', 1));
    // Only inherited entries are filtered. A runner variable named in the changes still reaches
    // the child.
    const bool runner_variable = std::any_of(
        test_runner_variables.begin(), test_runner_variables.end(),
        [&](std::string_view runner) { return same_name(wide(std::string(runner)), name); });
    if (!runner_variable &&
        std::none_of(changes.begin(), changes.end(), [&](const environment_entry& change) {
          return same_name(wide(change.name), name);
        })) {
      entries.emplace_back(text);
    }
  }
  if (block != nullptr) {
    FreeEnvironmentStringsW(block);
  }
  for (const environment_entry& change : changes) {
    entries.push_back(wide(change.name) + L"=" + wide(change.value));
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  });
  std::wstring result;
  for (const std::wstring& entry : entries) {
    result += entry;
    result += L'\0';
  }
  // The additional null ends the block: A=1 and B=2 become "A=1\0B=2\0\0".
  result += L'\0';
  return result;
}

// Blocks until the child writes or the pipe ends. A failed read counts as the end, because
// ReadFile fails once the last write handle is closed.
bool read_more(child_process& child) {
  char buffer[4096];
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(child.output), buffer, sizeof buffer, &got, nullptr) ||
      got == 0) {
    return false;
  }
  for (DWORD i = 0; i < got; ++i) {
    if (buffer[i] != '\r') {  // a Windows program's CRLF line ends, as text mode would read them
      child.pending += buffer[i];
    }
  }
  return true;
}

}  // namespace

io_result<child_process> start_child(const std::vector<std::string>& argv,
                                     const std::vector<environment_entry>& environment) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  if (!CreatePipe(&input_read, &input_write, &inheritable, 0)) {
    return last_failure("pipe");
  }
  if (!CreatePipe(&output_read, &output_write, &inheritable, 0)) {
    // Taken before the handles are closed, as CloseHandle may replace the last error.
    const auto failure = last_failure("pipe");
    CloseHandle(input_read);
    CloseHandle(input_write);
    return failure;
  }
  // A copy of input_write in a child would keep its standard input from ever ending.
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

  // Only the child's ends reach it, not whatever other test threads hold open at that moment.
  HANDLE inherited[2] = {input_read, output_write};
  // The first call only reports the size needed. The storage and the inherited array must both
  // live until the list is deleted.
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input_read;
  startup.StartupInfo.hStdOutput = output_write;
  startup.StartupInfo.hStdError = output_write;
  startup.lpAttributeList = attributes;

  std::wstring command_line;
  for (const std::string& argument : argv) {
    command_line += (command_line.empty() ? L"" : L" ") +
                    tests_support::quoted_windows_argument(wide(argument));
  }
  std::wstring block = changed_environment(environment);
  PROCESS_INFORMATION started{};
  // CreateProcessW may write into the command line, so it gets a mutable buffer. The handle list
  // takes effect only with inheritance set to TRUE.
  const BOOL ok = CreateProcessW(wide(argv.front()).c_str(), command_line.data(), nullptr, nullptr,
                                 TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                 block.data(), nullptr, &startup.StartupInfo, &started);
  const DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  // While this process kept its own output_write open, reading the output would never reach an
  // end.
  CloseHandle(input_read);
  CloseHandle(output_write);
  if (!ok) {
    CloseHandle(input_write);
    CloseHandle(output_read);
    return logging::io_unexpected(
        logging::platform::os_error(static_cast<int>(start_error), "spawn", {argv.front()}));
  }
  CloseHandle(started.hThread);
  child_process child;
  child.process = started.hProcess;
  child.input = input_write;
  child.output = output_read;
  return child;
}

// Reads only when no whole line is pending: "a\nb" gives "a" and keeps "b". A last line without a
// line end is not returned here but stays pending for finish_child.
std::optional<std::string> read_line(child_process& child) {
  for (;;) {
    if (const auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    if (!read_more(child)) {
      return std::nullopt;
    }
  }
}

// A timeout of zero makes this a poll that returns at once.
bool still_running(child_process& child) {
  return WaitForSingleObject(static_cast<HANDLE>(child.process), 0) == WAIT_TIMEOUT;
}

std::optional<bool> waiting_for_a_file_lock(const child_process&) {
  return std::nullopt;
}

io_result<command_output> finish_child(child_process& child) {
  if (child.input != nullptr) {
    CloseHandle(static_cast<HANDLE>(child.input));
    child.input = nullptr;
  }
  // Drains the output before waiting for the process: a child blocked on a full pipe would never
  // end, and the wait has no limit.
  while (read_more(child)) {
  }
  CloseHandle(static_cast<HANDLE>(child.output));
  child.output = nullptr;
  WaitForSingleObject(static_cast<HANDLE>(child.process), INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(static_cast<HANDLE>(child.process), &status);
  CloseHandle(static_cast<HANDLE>(child.process));
  child.process = nullptr;
  child.exit_status = static_cast<int>(status);
  // Holds only the output that read_line has not already handed out.
  return command_output{*child.exit_status, std::move(child.pending)};
}

}  // namespace app::test_support
