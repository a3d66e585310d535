/*
 * Appends lines to a size-limited log through direct POSIX calls and shifts numbered archives when
 * the active file is full. A write finishes the rotation before it opens the file, so the line
 * lands in a new file and not in the renamed one. Failures travel up as errno values, and steps
 * already done stay done.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "baseline.hpp"

namespace bench {

namespace {

/// dir/brenvok.log.<index> into `buffer`, without allocating.
const char* archive_path(const baseline_dir& paths, std::size_t index, char (&buffer)[4096]) {
  std::snprintf(buffer, sizeof buffer, "%s.%zu", paths.active.c_str(), index);
  return buffer;
}

bool exists(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

int write_all(int fd, std::string_view bytes) {
  // A short write drops only the bytes that were taken: 20 written of 49 leaves 29 for the next
  // pass.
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

}  // namespace

baseline_dir make_baseline_dir(const std::string& dir) {
  return {dir, dir + "/brenvok.log"};
}

int baseline_rotate(const baseline_dir& paths, std::size_t max_files) {
  char source[4096];
  char target[4096];
  // Going down frees each target before it is needed: with max_files 3, archive 2 moves to 3, then
  // 1 to 2. The max_files test keeps out 0, for which max_files - 1 wraps around.
  for (std::size_t index = max_files - 1; index >= 1 && max_files >= 2; --index) {
    if (!exists(archive_path(paths, index, source))) {
      continue;
    }
    // archive_path fills target even when nothing exists there, and the rename below relies on
    // that.
    if (exists(archive_path(paths, index + 1, target)) && ::unlink(target) != 0) {
      return errno;
    }
    if (::rename(source, target) != 0) {
      return errno;
    }
  }
  if (exists(paths.active.c_str()) &&
      ::rename(paths.active.c_str(), archive_path(paths, 1, target)) != 0) {
    return errno;
  }
  if (exists(archive_path(paths, max_files + 1, target)) && ::unlink(target) != 0) {
    return errno;
  }
  return 0;
}

int baseline_write(const baseline_dir& paths, std::size_t max_files, std::uint64_t max_bytes,
                   std::string_view line) {
  struct stat info {};
  if (::stat(paths.dir.c_str(), &info) != 0 && ::mkdir(paths.dir.c_str(), 0777) != 0) {
    return errno;  // the benchmarks' directories have existing parents
  }
  // A missing active file skips the rotation; one of exactly max_bytes is rotated.
  if (::stat(paths.active.c_str(), &info) == 0 &&
      static_cast<std::uint64_t>(info.st_size) >= max_bytes) {
    if (const int error = baseline_rotate(paths, max_files); error != 0) {
      return error;
    }
  }
  const int fd = ::open(paths.active.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return errno;
  }
  int error = line.empty() ? 0 : write_all(fd, line);
  if (error == 0) {
    error = write_all(fd, "\n");
  }
  ::close(fd);
  return error;
}

}  // namespace bench
