#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // O_NOFOLLOW: a link planted in place of the lock file is refused, not followed. O_CLOEXEC: a
  // child must not share the lock, or it would outlive this process in a child that outlives it.
  const int fd =
      ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return logging::io_unexpected(logging::platform::os_error(errno, "open", {lock_path}));
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int code = errno;
      ::close(fd);
      return logging::io_unexpected(logging::platform::os_error(code, "flock", {lock_path}));
    }
  }
  held->insert(root);  // the descriptor stays open, and so the lock held, until the process ends
  return {};
}

}  // namespace app::test_support
