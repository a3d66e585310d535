#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

// The one write loop of the POSIX platform files: every write the harness makes to a descriptor,
// reports inside a signal handler included, goes through it.
namespace harness::impl::platform {

/// Writes all of `bytes` to `fd`, going on after short writes and interruptions; 0, or the errno
/// of the write that failed. Allocates nothing and takes no lock.
inline int write_fully(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace harness::impl::platform
