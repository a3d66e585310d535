#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::string content_of(int fd) {
  char buffer[32];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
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
  // O_NOFOLLOW: a link planted in place of the lock file is refused, not followed. O_CLOEXEC: a
  // child must not share the lock, or it would outlive this process in a child that outlives it.
  const int fd =
      ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    return logging::io_unexpected(logging::platform::os_error(errno, "open", {lock_path}));
  }
  int code = 0;
  const lock_wait_outcome outcome = wait_for_lock(
      lock_path.string(),
      [&] {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
          return lock_attempt::taken;
        }
        code = errno;
        return code == EINTR || code == EWOULDBLOCK ? lock_attempt::busy : lock_attempt::failed;
      },
      [&] { return holder_of(content_of(fd)); },
      [](const std::string& line) { (void)!::write(2, line.data(), line.size()); });
  if (outcome.last == lock_attempt::failed) {
    ::close(fd);
    return logging::io_unexpected(logging::platform::os_error(code, "flock", {lock_path}));
  }
  if (outcome.last == lock_attempt::busy) {
    ::close(fd);
    return logging::io_unexpected(io_error{logging::io_error_kind::resource_busy,
                                           std::nullopt,
                                           outcome.given_up,
                                           "flock",
                                           {lock_path}});
  }
  // Who holds it, for a process that has to wait.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  }
  held->insert(root);  // the descriptor stays open, and so the lock held, until the process ends
  return {};
}

}  // namespace app::test_support
