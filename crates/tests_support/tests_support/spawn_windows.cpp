/*
 * Starts a child process with CreateProcessW, which takes one command line and one environment
 * block instead of arrays. Program, arguments and variables are converted from UTF-8, the
 * arguments are quoted and joined, and the variables are merged into a sorted block. An attribute
 * list then limits inheritance to the standard handles. The caller receives the process and thread
 * handles and has to close them.
 */
#include "tests_support/spawn_windows.hpp"

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <string_view>

#include "tests_support/process.hpp"
#include "tests_support/windows_quoting.hpp"

namespace tests_support::windows {

namespace {

// Windows ignores case in variable names, so a change to PATH must also replace an inherited Path.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

/// This process's environment block changed by `extra`, sorted by name as Windows expects.
std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::vector<std::wstring> entries;
  wchar_t* parent = ::GetEnvironmentStringsW();
  // The block is a run of zero-terminated strings ended by an empty one, so each step skips the
  // text and its terminator.
  for (const wchar_t* entry = parent; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    const std::wstring_view variable = entry;
    // Names of the per-drive directories start with "=", which is not the separator.
    const std::wstring_view name = variable.substr(0, variable.find(L'=', 1));
    const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& change) {
      return same_name(widen(change.first), name);
    });
    if (!replaced && !leaks_into_children(std::string(name.begin(), name.end()))) {
      entries.emplace_back(variable);
    }
  }
  if (parent != nullptr) {
    ::FreeEnvironmentStringsW(parent);
  }
  for (const auto& [name, value] : extra) {
    entries.push_back(widen(name) + L"=" + widen(value));
  }
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  });
  // Each entry keeps its own terminator and one more ends the block: A=1 and B=2 become
  // A=1\0B=2\0\0.
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  return block + L'\0';
}

}  // namespace

std::wstring widen(const std::string& text) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and empty text gives size 0 and an empty result.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

PROCESS_INFORMATION spawn(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment, HANDLE input,
                          HANDLE output, HANDLE error) {
  std::wstring command_line = quoted_windows_argument(widen(program));
  for (const std::string& argument : arguments) {
    command_line += L' ' + quoted_windows_argument(widen(argument));
  }
  std::wstring block = environment_block(environment);

  // Only the child's standard handles reach it: inheriting every inheritable handle would hand it
  // files that other test threads hold open, and keep them open for as long as it runs.
  std::vector<HANDLE> inherited;
  // Null handles and repeats are left out, since CreateProcessW rejects a handle list that
  // contains them. Output and error may be the same handle, which is then listed once.
  for (const HANDLE handle : {input, output, error}) {
    if (handle != nullptr &&
        std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  // Called without a buffer, the function only reports how many bytes the list needs.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  // The list lives in `list_storage` and keeps a pointer to the data of `inherited`, so both must
  // remain untouched until the list is deleted.
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                              inherited.size() * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  // The size of the extended structure, which EXTENDED_STARTUPINFO_PRESENT requires; the plain one
  // would hide the attribute list.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION child{};
  // Inheritance has to be TRUE for the handle list to work; the list then narrows it. The command
  // line is passed as a writable buffer because CreateProcessW may modify it.
  const BOOL started =
      ::CreateProcessW(widen(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, block.data(),
                       nullptr, &startup.StartupInfo, &child);
  // Read at once, before the cleanup call can overwrite the thread's last error.
  const DWORD start_error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) {
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(start_error));
  }
  return child;
}

}  // namespace tests_support::windows
