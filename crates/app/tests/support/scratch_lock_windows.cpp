#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/file.hpp"
#include "support/lock_wait.hpp"
#include "support/scratch_lock.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

namespace {

/// The lock file's content, through a handle of its own; empty when it cannot be read.
std::string content_of(const fs::path& lock_path) {
  const HANDLE file = CreateFileW(lock_path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {};
  }
  char buffer[32];
  DWORD got = 0;
  const bool read = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
  CloseHandle(file);
  return read ? std::string(buffer, got) : std::string();
}

}  // namespace

io_result<void> hold_scratch_lock(const fs::path& root) {
  // Left alive at exit: a test thread may still ask while the process ends.
  static std::mutex* const guard = new std::mutex;
  static std::set<fs::path>* const held = new std::set<fs::path>;
  const std::lock_guard lock(*guard);
  if (held->count(root) != 0) {
    return {};
  }
  const fs::path lock_path = root / scratch_lock_name;
  const auto failure = [&](const char* operation) {
    return logging::io_unexpected(
        logging::platform::os_error(static_cast<int>(GetLastError()), operation, {lock_path}));
  };
  // Not inheritable, so no child shares it; FILE_FLAG_OPEN_REPARSE_POINT opens a link planted in
  // place of the lock file itself instead of following it.
  const HANDLE file =
      CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failure("open");
  }
  const lock_wait_outcome outcome = wait_for_lock(
      lock_path.string(),
      [&] {
        // One byte far past the content: the holder's process id at the start stays readable.
        OVERLAPPED lock_byte{};
        lock_byte.OffsetHigh = 0x40000000;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &lock_byte)) {
          return lock_attempt::taken;
        }
        return GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING
                   ? lock_attempt::busy
                   : lock_attempt::failed;
      },
      [&] { return holder_of(content_of(lock_path)); },
      [](const std::string& line) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()),
                  &written, nullptr);
      });
  if (outcome.last == lock_attempt::failed) {
    const auto failed = failure("lock");
    CloseHandle(file);
    return failed;
  }
  if (outcome.last == lock_attempt::busy) {
    CloseHandle(file);
    return logging::io_unexpected(io_error{logging::io_error_kind::resource_busy,
                                           std::nullopt,
                                           outcome.given_up,
                                           "lock",
                                           {lock_path}});
  }
  // Who holds it, for a process that has to wait.
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  DWORD written = 0;
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file)) {
    WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
  }
  held->insert(root);  // the handle stays open, and so the lock held, until the process ends
  return {};
}

}  // namespace app::test_support
