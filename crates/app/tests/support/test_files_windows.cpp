/*
 * Windows implementation of the test helpers for scratch directories, file removal and child
 * processes. Fallible helpers return an io_result; system error codes go through one local helper
 * that attaches an operation name and the paths concerned. Preparing a scratch root resolves the
 * temporary directory, creates what is absent, rejects links and then takes the scratch lock.
 * Running a command connects the child's standard output to a pipe, drains it to the end and only
 * then collects the exit status. Helpers with no Windows counterpart return a fixed answer.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.hpp"
#include "support/scratch_lock.hpp"
#include "test_files.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

namespace {

logging::io_unexpected failure(const std::error_code& code, std::string operation = {},
                               std::vector<fs::path> paths = {}) {
  return logging::io_unexpected(
      logging::platform::error_from_code(code, std::move(operation), std::move(paths)));
}

}  // namespace

// GetTempPathW names the directory (from TMP, TEMP or the user's profile) without checking that
// it exists, unlike std::filesystem::temp_directory_path.
fs::path temporary_directory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) {
      return fs::path(L".");
    }
    // On success the length excludes the terminator, so it is below the buffer size; when the
    // buffer is too small it is the required size including the terminator, and the loop retries
    // with more room.
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(length + 1);
  }
}

// The temporary directory is per user on Windows, so only links are refused here.
io_result<fs::path> scratch_root(std::string_view root_name) {
  std::error_code code;
  const fs::path temp = temporary_directory();
  fs::create_directories(temp, code);
  if (code) {
    return failure(code, "mkdir", {temp});
  }
  fs::path root = temp / fs::path(std::string(root_name));
  // An existing directory is not an error here, so a root left by an earlier run is reused.
  fs::create_directory(root, code);
  if (code) {
    return failure(code, "mkdir", {root});
  }
  // symlink_status looks at the entry itself; status would follow a link and report its target's
  // type.
  const fs::file_status status = fs::symlink_status(root, code);
  if (code) {
    return failure(code, "stat", {root});
  }
  if (fs::is_symlink(status) || !fs::is_directory(status)) {
    return logging::io_unexpected(io_error{logging::io_error_kind::permission_denied,
                                           std::nullopt,
                                           "refusing to use scratch root " + root.string() +
                                               ": it is a symbolic link or not a directory",
                                           "scratch_root",
                                           {}});
  }
  // The lock comes last, so it is taken only in a root that passed the checks above.
  BRENVOK_RETURN_IF_ERROR(hold_scratch_lock(root));
  return root;
}

// std::filesystem::remove_all removes links themselves and never descends through them.
io_result<void> remove_tree(const fs::path& path) {
  std::error_code code;
  // A path that does not exist leaves the code clear, so removing it twice succeeds.
  fs::remove_all(path, code);
  if (code) {
    return failure(code, "remove", {path});
  }
  return {};
}

// Fails on every call and leaves the file untouched, so callers must handle the unsupported error.
io_result<void> give_to_nobody(const fs::path& path) {
  return logging::io_unexpected(io_error{logging::io_error_kind::unsupported,
                                         std::nullopt,
                                         "changing a file's owner is a POSIX operation",
                                         "chown",
                                         {path}});
}

bool running_as_superuser() {
  return false;
}

std::string process_tag() {
  return std::to_string(GetCurrentProcessId());
}

std::string user_suffix() {
  return "";
}

fs::path sibling_program(std::string_view name) {
  // 32768 characters cover the longest extended-length path, so no retry loop is needed here.
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return fs::path(buffer).parent_path() / (std::string(name) + ".exe");
}

io_result<command_output> run_shell(const std::string& command_line) {
  // Flushes this process's buffered output first, so it comes out ahead of what the child writes.
  std::fflush(nullptr);
  const auto last_error = [] {
    return failure(std::error_code(static_cast<int>(GetLastError()), std::system_category()),
                   "pipe");
  };
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
    return last_error();
  }
  // One SECURITY_ATTRIBUTES made both ends inheritable; the child needs only the write end.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE error_copy = nullptr;
  // The handle list accepts only inheritable handles, hence an inheritable duplicate of standard
  // error. Without one, error_copy stays null and is left out of the count.
  DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                  &error_copy, 0, TRUE, DUPLICATE_SAME_ACCESS);

  // Only these handles reach the child. Inheriting all of them would hand it whatever file other
  // test threads hold open at that moment, and the child's copy would block their renames.
  HANDLE inherited[2] = {write_end, error_copy};
  const DWORD inherited_count = error_copy != nullptr ? 2 : 1;
  SIZE_T list_size = 0;
  // This first call is expected to fail: it only reports the storage size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
  // The list keeps a pointer to the array, so inherited must outlive the process creation.
  UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            inherited_count * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = write_end;
  startup.StartupInfo.hStdError = error_copy;
  startup.lpAttributeList = attributes;
  // cmd /s /c drops the first and the last quote of its command, so the line gets a pair of its
  // own.
  const std::wstring wide_line = fs::path(command_line).wstring();
  // CreateProcessW may write to its command line, so this string must not be const.
  std::wstring shell_line = L"cmd.exe /d /s /c \"" + wide_line + L"\"";
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(nullptr, shell_line.data(), nullptr, nullptr, TRUE,
                     EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo, &child);
  // Saved before the cleanup calls below can overwrite the thread's last error.
  const auto start_error = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  // While the parent holds a write end, ReadFile never sees the pipe close and the loop below
  // would hang.
  CloseHandle(write_end);
  if (error_copy != nullptr) {
    CloseHandle(error_copy);
  }
  if (!started) {
    CloseHandle(read_end);
    return failure(std::error_code(static_cast<int>(start_error), std::system_category()), "spawn");
  }
  command_output result;
  char buffer[4096];
  DWORD got = 0;
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads it, so
  // waiting first could deadlock.
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) {
      if (buffer[i] != '\r') {  // a Windows program's CRLF line ends, as text mode would read them
        result.standard_output += buffer[i];
      }
    }
  }
  CloseHandle(read_end);
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  // Codes above INT_MAX turn negative: 0xC0000005 becomes -1073741819.
  result.exit_status = static_cast<int>(status);
  return result;
}

// Wraps the text in double quotes and puts a backslash before each inner one: say "hi" becomes
// "say \"hi\"". Empty text yields "", which still counts as an argument.
std::string shell_quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') {
      quoted += '\\';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace app::test_support
