/*
 * Carries out the log writer's file steps with direct POSIX calls, with no user-space buffer and
 * no state shared between them. A step that returns io_result hands errno to os_error, which keeps
 * the number, adds the system's text and takes the kind from kind_of_errno. The descriptor from
 * open_for_append belongs to the caller, who passes it to append as often as needed and then to
 * close. The size, entry and link probes report a failure as absence instead.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file.hpp"

namespace app::logging::platform {

std::optional<std::uint64_t> size_if_exists(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

bool entry_exists(const std::filesystem::path& path) noexcept {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool is_symbolic_link(const std::filesystem::path& path) noexcept {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

io_result<directory_state> directory_state_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return directory_state::missing;
    }
    return io_unexpected(os_error(errno, "stat", {path}));
  }
  return S_ISDIR(info.st_mode) ? directory_state::directory : directory_state::other;
}

io_result<void> make_directory(const std::filesystem::path& path) {
  // The process umask narrows this mode: 0777 under umask 022 gives 0755.
  if (::mkdir(path.c_str(), 0777) != 0) {
    return io_unexpected(os_error(errno, "mkdir", {path}));
  }
  return {};
}

io_result<append_file> open_for_append(const std::filesystem::path& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    // O_APPEND makes each write go to the current end, so a line does not overwrite what another
    // holder of the file has added meanwhile.
    if (fd > STDERR_FILENO) {
      return append_file{fd};
    }
    if (fd >= 0) {
      // A standard stream was closed and the file took its number: a mirrored line would go
      // into the log as well. Move it above them.
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      // Saved before close, which may set errno itself and hide why fcntl failed.
      const int error = errno;
      // The low descriptor is given up whether or not the copy succeeded, so it cannot leak; the
      // copy refers to the same open file and stays usable.
      static_cast<void>(::close(fd));
      if (moved < 0) {
        return io_unexpected(os_error(error, "open", {path}));
      }
      return append_file{moved};
    }
    if (errno != EINTR) {
      return io_unexpected(os_error(errno, "open", {path}));
    }
  }
}

io_result<void> append(append_file file, std::string_view bytes,
                       const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(file.handle, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;  // nothing was written; the same bytes go again
      }
      return io_unexpected(os_error(errno, "write", {path}));
    }
    // Without this exit, a write that accepts nothing and reports no error would repeat forever.
    if (written == 0) {
      return io_unexpected(io_error{io_error_kind::write_zero,
                                    std::nullopt,
                                    "failed to write whole buffer",
                                    "write",
                                    {path}});
    }
    // After a short write only the rest goes out: of 100 bytes with 60 accepted, 40 remain for the
    // next turn.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void close(append_file file) noexcept {
  static_cast<void>(::close(file.handle));
}

io_result<void> rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return io_unexpected(os_error(errno, "rename", {from, to}));
  }
  return {};
}

io_result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) {
    return io_unexpected(os_error(errno, "remove", {path}));
  }
  return {};
}

io_error os_error(int code, std::string operation, std::vector<std::filesystem::path> paths) {
  return io_error{kind_of_errno(code), code, std::generic_category().message(code),
                  std::move(operation), std::move(paths)};
}

io_error error_from_code(const std::error_code& code, std::string operation,
                         std::vector<std::filesystem::path> paths) {
  // On POSIX both categories that std::filesystem uses carry errno values.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return os_error(code.value(), std::move(operation), std::move(paths));
  }
  return io_error{io_error_kind::other, std::nullopt, code.message(), std::move(operation),
                  std::move(paths)};
}

}  // namespace app::logging::platform
