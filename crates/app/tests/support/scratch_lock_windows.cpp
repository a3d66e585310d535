#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mutex>
#include <set>

#include "platform/file.hpp"
#include "support/scratch_lock.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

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
  OVERLAPPED whole_file{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    const auto failed = failure("lock");
    CloseHandle(file);
    return failed;
  }
  held->insert(root);  // the handle stays open, and so the lock held, until the process ends
  return {};
}

}  // namespace app::test_support
