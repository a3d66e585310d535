#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "support/scratch_lock.hpp"
#include "test_files.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

namespace {

logging::io_unexpected os_failure(int code, std::string operation = {},
                                  std::vector<fs::path> paths = {}) {
  return logging::io_unexpected(
      logging::platform::os_error(code, std::move(operation), std::move(paths)));
}

logging::io_unexpected refusal(const fs::path& root, const std::string& reason) {
  return logging::io_unexpected(
      io_error{logging::io_error_kind::permission_denied,
               std::nullopt,
               "refusing to use scratch root " + root.string() + ": " + reason,
               "scratch_root",
               {}});
}

/// Closes a descriptor or directory stream when the scope ends.
struct directory_stream {
  DIR* stream = nullptr;
  explicit directory_stream(DIR* opened) noexcept : stream(opened) {}
  directory_stream(const directory_stream&) = delete;
  directory_stream& operator=(const directory_stream&) = delete;
  ~directory_stream() {
    if (stream != nullptr) {
      ::closedir(stream);
    }
  }
};

/// Removes the entry `name` of the directory open as `parent`; 0 or an errno value. Works through
/// descriptors, so no path is resolved again and no symbolic link is followed.
int remove_entry(int parent, const char* name) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) {
    return 0;
  }
  const int unlink_error = errno;
  if (unlink_error != EISDIR && unlink_error != EPERM) {
    return unlink_error;
  }
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOTDIR ? unlink_error : errno;
  }
  // Tests leave directories without write permission behind; ours to open up again.
  ::fchmod(fd, S_IRWXU);
  const directory_stream directory(::fdopendir(fd));
  if (directory.stream == nullptr) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory.stream)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") {
      names.push_back(child);
    }
  }
  for (const std::string& child : names) {
    if (const int code = remove_entry(fd, child.c_str()); code != 0) {
      return code;
    }
  }
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return errno;
  }
  return 0;
}

/// Creates `dir` and every missing parent, owner-only: a temporary directory that is not there yet
/// is made for this user alone.
io_result<void> make_private_directories(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) {
    return {};  // whatever it is, creating the root in it tells
  }
  if (errno != ENOENT) {
    return os_failure(errno, "stat", {dir});
  }
  const fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    BRENVOK_RETURN_IF_ERROR(make_private_directories(parent));
  }
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return os_failure(errno, "mkdir", {dir});
  }
  return {};
}

}  // namespace

fs::path temporary_directory() {
  // The variables that std::filesystem::temp_directory_path reads, in its order; unlike it, this
  // does not insist that the directory exists.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return "/tmp";
}

io_result<fs::path> scratch_root(std::string_view root_name) {
  const fs::path temp = temporary_directory();
  BRENVOK_RETURN_IF_ERROR(make_private_directories(temp));
  fs::path root = temp / fs::path(std::string(root_name));
  if (::mkdir(root.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return os_failure(errno, "mkdir", {root});
  }
  struct stat info {};
  if (::lstat(root.c_str(), &info) != 0) {
    return os_failure(errno, "stat", {root});
  }
  if (S_ISLNK(info.st_mode)) {
    return refusal(root, "it is a symbolic link");
  }
  if (!S_ISDIR(info.st_mode)) {
    return refusal(root, "it is not a directory");
  }
  if (info.st_uid != ::geteuid()) {
    return refusal(root, "it is owned by user " + std::to_string(info.st_uid) +
                             ", not by the current user " + std::to_string(::geteuid()));
  }
  // In a shared temporary directory only the owner may replace the root (sticky bit), so after
  // these checks nobody else can plant links below it once it is owner-only.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(root.c_str(), S_IRWXU) != 0) {
    return os_failure(errno, "chmod", {root});
  }
  BRENVOK_RETURN_IF_ERROR(hold_scratch_lock(root));
  return root;
}

io_result<void> remove_tree(const fs::path& path) {
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) {
    return errno == ENOENT ? io_result<void>()
                           : io_result<void>(os_failure(errno, "open", {parent}));
  }
  const int code = remove_entry(parent_fd, path.filename().c_str());
  ::close(parent_fd);
  if (code != 0) {
    return os_failure(code, "remove", {path});
  }
  return {};
}

io_result<void> give_to_nobody(const fs::path& path) {
  if (::lchown(path.c_str(), 65534, 65534) != 0) {
    return os_failure(errno, "chown", {path});
  }
  return {};
}

bool running_as_superuser() {
  return ::geteuid() == 0;
}

std::string process_tag() {
  return std::to_string(::getpid());
}

std::string user_suffix() {
  return "-" + std::to_string(::geteuid());
}

fs::path sibling_program(std::string_view name) {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/exe", ignored).parent_path() / std::string(name);
}

io_result<command_output> run_shell(const std::string& command_line) {
  std::fflush(nullptr);
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (pipe == nullptr) {
    return os_failure(errno, "popen");
  }
  command_output result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.standard_output.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  if (status == -1) {
    return os_failure(errno, "pclose");
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

}  // namespace app::test_support
