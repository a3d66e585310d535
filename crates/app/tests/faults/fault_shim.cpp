// An LD_PRELOAD library that makes real file-system calls fail, for the fault-injection suite.
//
// It interposes the C library entry points that our platform layer and libstdc++'s
// std::filesystem call, looks only at calls on paths at or below FAULT_DIR (for write, readdir and
// close: on descriptors opened there), and fails the FAULT_N-th of the calls whose operation is
// listed in FAULT_OPS. Every call it looks at is appended to FAULT_TRACE, one line each, so that
// the driver can compare what happened with its model and see whether the fault was reached.
//
//   FAULT_DIR    absolute directory whose calls are watched
//   FAULT_OPS    comma list of mkdir, stat, open, readdir, write, rename, unlink, close
//   FAULT_N      which of the watched calls of those operations fails, from 1 (0: none)
//   FAULT_ERRNO  the error, by name (ENOSPC, EIO, EACCES, EXDEV, EMFILE, ...) or number
//   FAULT_MODE   once (only call N fails) or persistent (N and every later one)
//   FAULT_SHORT_WRITE  for write: instead of failing, pass at most this many bytes through
//   FAULT_TRACE  file that receives the trace (outside FAULT_DIR)
//
// The shim keeps its state in a few globals: it is loaded into a one-call probe, and the real
// functions must be found before any of them is used.

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum fault_op { op_mkdir, op_stat, op_open, op_readdir, op_write, op_rename, op_unlink, op_close };
constexpr const char* op_names[] = {"mkdir", "stat",   "open",   "readdir",
                                    "write", "rename", "unlink", "close"};
constexpr int op_count = sizeof op_names / sizeof op_names[0];

constexpr int max_tracked_fd = 1024;
constexpr int path_capacity = 4096;

struct real_functions {
  int (*mkdir)(const char*, mode_t);
  int (*mkdirat)(int, const char*, mode_t);
  int (*stat)(const char*, struct stat*);
  int (*lstat)(const char*, struct stat*);
  int (*fstatat)(int, const char*, struct stat*, int);
  int (*statx)(int, const char*, int, unsigned, struct statx*);
  int (*xstat)(int, const char*, struct stat*);
  int (*lxstat)(int, const char*, struct stat*);
  int (*fxstatat)(int, int, const char*, struct stat*, int);
  int (*open)(const char*, int, ...);
  int (*openat)(int, const char*, int, ...);
  DIR* (*opendir)(const char*);
  int (*closedir)(DIR*);
  dirent* (*readdir)(DIR*);
  ssize_t (*write)(int, const void*, size_t);
  int (*rename)(const char*, const char*);
  int (*renameat)(int, const char*, int, const char*);
  int (*renameat2)(int, const char*, int, const char*, unsigned);
  int (*unlink)(const char*);
  int (*unlinkat)(int, const char*, int);
  int (*close)(int);
};

struct shim_state {
  bool ready = false;
  real_functions real{};
  char dir[path_capacity] = {};
  size_t dir_length = 0;
  bool chosen[op_count] = {};
  long fail_at = 0;
  int error = 0;
  bool persistent = false;
  long short_write = -1;
  long seen = 0;
  int trace_fd = -1;
  // Descriptors opened below FAULT_DIR, with the path they were opened by (relative to it).
  bool watched_fd[max_tracked_fd] = {};
  char fd_path[max_tracked_fd][128] = {};
};

shim_state state;

template <class F>
void find_real(F& slot, const char* name) {
  slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

struct errno_name {
  const char* name;
  int value;
};
constexpr errno_name errno_names[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EXDEV", EXDEV},
    {"EMFILE", EMFILE}, {"EPERM", EPERM},   {"EROFS", EROFS},   {"EDQUOT", EDQUOT},
    {"EINTR", EINTR},   {"ENOENT", ENOENT}, {"EFBIG", EFBIG},   {"ENFILE", ENFILE},
};

int parse_errno(const char* text) {
  for (const auto& known : errno_names) {
    if (std::strcmp(known.name, text) == 0) {
      return known.value;
    }
  }
  return std::atoi(text);
}

void parse_ops(const char* list) {
  for (int op = 0; op < op_count; ++op) {
    const size_t length = std::strlen(op_names[op]);
    for (const char* at = list; (at = std::strstr(at, op_names[op])) != nullptr; at += length) {
      const bool starts = at == list || at[-1] == ',';
      const bool ends = at[length] == '\0' || at[length] == ',';
      if (starts && ends) {
        state.chosen[op] = true;
      }
    }
  }
}

void initialise() {
  if (state.ready) {
    return;
  }
  real_functions& r = state.real;
  find_real(r.mkdir, "mkdir");
  find_real(r.mkdirat, "mkdirat");
  find_real(r.stat, "stat");
  find_real(r.lstat, "lstat");
  find_real(r.fstatat, "fstatat");
  find_real(r.statx, "statx");
  find_real(r.xstat, "__xstat");
  find_real(r.lxstat, "__lxstat");
  find_real(r.fxstatat, "__fxstatat");
  find_real(r.open, "open");
  find_real(r.openat, "openat");
  find_real(r.opendir, "opendir");
  find_real(r.closedir, "closedir");
  find_real(r.readdir, "readdir");
  find_real(r.write, "write");
  find_real(r.rename, "rename");
  find_real(r.renameat, "renameat");
  find_real(r.renameat2, "renameat2");
  find_real(r.unlink, "unlink");
  find_real(r.unlinkat, "unlinkat");
  find_real(r.close, "close");

  if (const char* dir = std::getenv("FAULT_DIR"); dir != nullptr && dir[0] == '/') {
    std::snprintf(state.dir, sizeof state.dir, "%s", dir);
    state.dir_length = std::strlen(state.dir);
    while (state.dir_length > 1 && state.dir[state.dir_length - 1] == '/') {
      state.dir[--state.dir_length] = '\0';
    }
  }
  if (const char* ops = std::getenv("FAULT_OPS"); ops != nullptr) {
    parse_ops(ops);
  }
  if (const char* n = std::getenv("FAULT_N"); n != nullptr) {
    state.fail_at = std::atol(n);
  }
  if (const char* error = std::getenv("FAULT_ERRNO"); error != nullptr) {
    state.error = parse_errno(error);
  }
  if (const char* mode = std::getenv("FAULT_MODE"); mode != nullptr) {
    state.persistent = std::strcmp(mode, "persistent") == 0;
  }
  if (const char* bytes = std::getenv("FAULT_SHORT_WRITE"); bytes != nullptr && bytes[0] != '\0') {
    state.short_write = std::atol(bytes);
  }
  // Opened before the program's main runs, so that a probe does not take it for a leak; kept at
  // a high number, out of the way of the descriptors the program opens.
  if (const char* trace = std::getenv("FAULT_TRACE"); trace != nullptr && r.open != nullptr) {
    const int fd = r.open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      state.trace_fd = fcntl(fd, F_DUPFD_CLOEXEC, 900);
      r.close(fd);
    }
  }
  state.ready = true;
}

__attribute__((constructor)) void initialise_on_load() {
  initialise();
}

void trace_line(const char* text) {
  if (state.trace_fd < 0) {
    return;
  }
  const size_t length = std::strlen(text);
  size_t done = 0;
  while (done < length) {
    const ssize_t written = state.real.write(state.trace_fd, text + done, length - done);
    if (written <= 0) {
      return;
    }
    done += static_cast<size_t>(written);
  }
}

/// A path below FAULT_DIR, relative to it ("." for the directory itself), or nothing.
struct watched_path {
  bool watched = false;
  char relative[path_capacity] = {};
};

watched_path watch(int dirfd, const char* path) {
  watched_path result;
  if (state.dir_length == 0 || path == nullptr) {
    return result;
  }
  char absolute[path_capacity * 2];
  if (path[0] == '/') {
    std::snprintf(absolute, sizeof absolute, "%s", path);
  } else {
    char base[path_capacity] = {};
    if (dirfd == AT_FDCWD) {
      if (getcwd(base, sizeof base) == nullptr) {
        return result;
      }
    } else {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      if (readlink(link, base, sizeof base - 1) < 0) {
        return result;
      }
    }
    if (path[0] == '\0') {
      std::snprintf(absolute, sizeof absolute, "%s", base);
    } else {
      std::snprintf(absolute, sizeof absolute, "%s/%s", base, path);
    }
  }
  if (std::strncmp(absolute, state.dir, state.dir_length) != 0) {
    return result;
  }
  const char* rest = absolute + state.dir_length;
  if (rest[0] == '\0') {
    std::snprintf(result.relative, sizeof result.relative, ".");
  } else if (rest[0] == '/') {
    std::snprintf(result.relative, sizeof result.relative, "%s", rest + 1);
  } else {
    return result;  // a sibling that merely shares the prefix
  }
  result.watched = true;
  return result;
}

bool watched_descriptor(int fd) {
  return fd >= 0 && fd < max_tracked_fd && state.watched_fd[fd];
}

/// Copies as much of `text` as fits, always terminated.
template <size_t N>
void copy_text(char (&target)[N], const char* text) {
  size_t i = 0;
  for (; i + 1 < N && text[i] != '\0'; ++i) {
    target[i] = text[i];
  }
  target[i] = '\0';
}

void remember_descriptor(int fd, const char* relative) {
  if (fd >= 0 && fd < max_tracked_fd) {
    state.watched_fd[fd] = true;
    copy_text(state.fd_path[fd], relative);
  }
}

void forget_descriptor(int fd) {
  if (fd >= 0 && fd < max_tracked_fd) {
    state.watched_fd[fd] = false;
  }
}

/// What to do with one watched call.
struct verdict {
  long index = 0;  // the call's number among the chosen operations, 0 when not chosen
  bool inject = false;
};

verdict decide(fault_op op) {
  verdict v;
  if (!state.chosen[op]) {
    return v;
  }
  v.index = __atomic_add_fetch(&state.seen, 1, __ATOMIC_SEQ_CST);
  v.inject = state.fail_at > 0 &&
             (v.index == state.fail_at || (state.persistent && v.index > state.fail_at));
  return v;
}

/// One trace line: "<index|-> <op> <path>[ <path>][ <bytes>] <outcome>[ injected]", where the
/// index counts the chosen operations ("-" for the others) and the outcome is "ok", "ok <bytes>"
/// for a write, "end" for the end of a listing or "fail <errno>".
void trace(const verdict& v, fault_op op, const char* path, const char* second, long bytes,
           long result, int error) {
  char line[path_capacity * 2 + 128];
  int at = 0;
  auto append = [&](const char* format, auto... values) {
    const int room = static_cast<int>(sizeof line) - at;
    const int wrote = std::snprintf(line + at, static_cast<size_t>(room), format, values...);
    at += wrote < room ? wrote : room - 1;
  };
  if (v.index > 0) {
    append("%ld ", v.index);
  } else {
    append("%s", "- ");
  }
  append("%s %s", op_names[op], path);
  if (second != nullptr) {
    append(" %s", second);
  }
  if (bytes >= 0) {
    append(" %ld", bytes);
  }
  if (result >= 0 && op == op_write) {
    append(" ok %ld", result);
  } else if (result >= 0) {
    append("%s", " ok");
  } else if (op == op_readdir && error == 0) {
    append("%s", " end");
  } else {
    append(" fail %d", error);
  }
  if (v.inject) {
    append("%s", " injected");
  }
  append("%s", "\n");
  trace_line(line);
}

/// Runs `call` unless the verdict injects the error; traces the outcome and keeps errno as the
/// caller must see it.
template <class Call>
long run_path_call(fault_op op, const watched_path& where, const char* second, Call call) {
  const verdict v = decide(op);
  long result = -1;
  int error = 0;
  if (v.inject) {
    error = state.error;
  } else {
    errno = 0;
    result = call();
    error = errno;
  }
  trace(v, op, where.relative, second, -1, result, result < 0 ? error : 0);
  errno = error;
  return result;
}

/// The mode argument of an open call, which is there only when the flags create a file.
mode_t mode_argument(int flags, va_list arguments) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    return static_cast<mode_t>(va_arg(arguments, unsigned));
  }
  return 0;
}

/// Closes a watched descriptor through `release`. Linux releases the descriptor even when close
/// reports an error; so does an injected one.
int release_descriptor(int fd, auto release) {
  forget_descriptor(fd);
  const verdict v = decide(op_close);
  errno = 0;
  int result = release();
  int error = result < 0 ? errno : 0;
  if (v.inject) {
    result = -1;
    error = state.error;
  }
  trace(v, op_close, state.fd_path[fd], nullptr, -1, result, error);
  errno = error;
  return result;
}

int stat_like(int dirfd, const char* path, auto call) {
  initialise();
  const watched_path where = watch(dirfd, path);
  if (!where.watched) {
    return call();
  }
  return static_cast<int>(run_path_call(op_stat, where, nullptr, call));
}

int open_like(int dirfd, const char* path, auto call) {
  initialise();
  const watched_path where = watch(dirfd, path);
  if (!where.watched) {
    return call();
  }
  const int fd = static_cast<int>(run_path_call(op_open, where, nullptr, call));
  if (fd >= 0) {
    remember_descriptor(fd, where.relative);
  }
  return fd;
}

int rename_like(int from_dirfd, const char* from, int to_dirfd, const char* to, auto call) {
  initialise();
  const watched_path source = watch(from_dirfd, from);
  const watched_path target = watch(to_dirfd, to);
  if (!source.watched && !target.watched) {
    return call();
  }
  const watched_path& shown = source.watched ? source : target;
  const char* other = source.watched && target.watched ? target.relative : to;
  return static_cast<int>(run_path_call(op_rename, shown, other, call));
}

}  // namespace

extern "C" {

int mkdir(const char* path, mode_t mode) noexcept {
  initialise();
  const watched_path where = watch(AT_FDCWD, path);
  if (!where.watched) {
    return state.real.mkdir(path, mode);
  }
  return static_cast<int>(
      run_path_call(op_mkdir, where, nullptr, [&] { return state.real.mkdir(path, mode); }));
}

int mkdirat(int dirfd, const char* path, mode_t mode) noexcept {
  initialise();
  const watched_path where = watch(dirfd, path);
  if (!where.watched) {
    return state.real.mkdirat(dirfd, path, mode);
  }
  return static_cast<int>(run_path_call(op_mkdir, where, nullptr,
                                        [&] { return state.real.mkdirat(dirfd, path, mode); }));
}

int stat(const char* path, struct stat* buf) noexcept {
  return stat_like(AT_FDCWD, path, [&] { return state.real.stat(path, buf); });
}

int stat64(const char* path, struct stat64* buf) noexcept {
  return stat_like(AT_FDCWD, path,
                   [&] { return state.real.stat(path, reinterpret_cast<struct stat*>(buf)); });
}

int lstat(const char* path, struct stat* buf) noexcept {
  return stat_like(AT_FDCWD, path, [&] { return state.real.lstat(path, buf); });
}

int lstat64(const char* path, struct stat64* buf) noexcept {
  return stat_like(AT_FDCWD, path,
                   [&] { return state.real.lstat(path, reinterpret_cast<struct stat*>(buf)); });
}

int fstatat(int dirfd, const char* path, struct stat* buf, int flags) noexcept {
  // An empty path with AT_EMPTY_PATH asks about the descriptor itself, not about a path.
  if (path[0] == '\0') {
    initialise();
    return state.real.fstatat(dirfd, path, buf, flags);
  }
  return stat_like(dirfd, path, [&] { return state.real.fstatat(dirfd, path, buf, flags); });
}

int fstatat64(int dirfd, const char* path, struct stat64* buf, int flags) noexcept {
  return fstatat(dirfd, path, reinterpret_cast<struct stat*>(buf), flags);
}

int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* buf) noexcept {
  if (path[0] == '\0') {
    initialise();
    return state.real.statx(dirfd, path, flags, mask, buf);
  }
  return stat_like(dirfd, path, [&] { return state.real.statx(dirfd, path, flags, mask, buf); });
}

// The stat entry points of C libraries before 2.33, still called by programs built against them.
int __xstat(int version, const char* path, struct stat* buf) noexcept {
  return stat_like(AT_FDCWD, path, [&] { return state.real.xstat(version, path, buf); });
}

int __xstat64(int version, const char* path, struct stat64* buf) noexcept {
  return __xstat(version, path, reinterpret_cast<struct stat*>(buf));
}

int __lxstat(int version, const char* path, struct stat* buf) noexcept {
  return stat_like(AT_FDCWD, path, [&] { return state.real.lxstat(version, path, buf); });
}

int __lxstat64(int version, const char* path, struct stat64* buf) noexcept {
  return __lxstat(version, path, reinterpret_cast<struct stat*>(buf));
}

int __fxstatat(int version, int dirfd, const char* path, struct stat* buf, int flags) noexcept {
  return stat_like(dirfd, path,
                   [&] { return state.real.fxstatat(version, dirfd, path, buf, flags); });
}

int __fxstatat64(int version, int dirfd, const char* path, struct stat64* buf, int flags) noexcept {
  return __fxstatat(version, dirfd, path, reinterpret_cast<struct stat*>(buf), flags);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_like(AT_FDCWD, path, [&] { return state.real.open(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_like(AT_FDCWD, path, [&] { return state.real.open(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_like(dirfd, path, [&] { return state.real.openat(dirfd, path, flags, mode); });
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return open_like(dirfd, path, [&] { return state.real.openat(dirfd, path, flags, mode); });
}

int creat(const char* path, mode_t mode) {
  return open_like(AT_FDCWD, path,
                   [&] { return state.real.open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); });
}

int creat64(const char* path, mode_t mode) {
  return creat(path, mode);
}

DIR* opendir(const char* path) {
  initialise();
  const watched_path where = watch(AT_FDCWD, path);
  if (!where.watched) {
    return state.real.opendir(path);
  }
  DIR* opened = nullptr;
  // The C library opens the directory internally, out of our reach: count it as an open here.
  run_path_call(op_open, where, nullptr, [&] {
    opened = state.real.opendir(path);
    return opened == nullptr ? -1L : static_cast<long>(dirfd(opened));
  });
  if (opened != nullptr) {
    remember_descriptor(dirfd(opened), where.relative);
  }
  return opened;
}

dirent* readdir(DIR* directory) {
  initialise();
  const int fd = dirfd(directory);
  if (!watched_descriptor(fd)) {
    return state.real.readdir(directory);
  }
  const verdict v = decide(op_readdir);
  dirent* entry = nullptr;
  int error = 0;
  if (v.inject) {
    error = state.error;
  } else {
    errno = 0;
    entry = state.real.readdir(directory);
    error = errno;
  }
  // The end of the listing is a null entry with errno left alone; an error sets errno.
  trace(v, op_readdir, state.fd_path[fd], nullptr, -1, entry != nullptr ? 0 : -1,
        entry != nullptr ? 0 : error);
  errno = error;
  return entry;
}

dirent64* readdir64(DIR* directory) {
  return reinterpret_cast<dirent64*>(readdir(directory));
}

int closedir(DIR* directory) {
  initialise();
  const int fd = dirfd(directory);
  if (!watched_descriptor(fd)) {
    return state.real.closedir(directory);
  }
  return release_descriptor(fd, [&] { return state.real.closedir(directory); });
}

ssize_t write(int fd, const void* buffer, size_t count) {
  initialise();
  if (!watched_descriptor(fd)) {
    return state.real.write(fd, buffer, count);
  }
  const verdict v = decide(op_write);
  ssize_t result = -1;
  int error = 0;
  if (v.inject && state.short_write < 0) {
    error = state.error;
  } else {
    size_t passed = count;
    if (v.inject && static_cast<size_t>(state.short_write) < count) {
      passed = static_cast<size_t>(state.short_write);
    }
    errno = 0;
    result = passed == 0 ? 0 : state.real.write(fd, buffer, passed);
    error = errno;
  }
  trace(v, op_write, state.fd_path[fd], nullptr, static_cast<long>(count), result,
        result < 0 ? error : 0);
  errno = error;
  return result;
}

int rename(const char* from, const char* to) noexcept {
  return rename_like(AT_FDCWD, from, AT_FDCWD, to, [&] { return state.real.rename(from, to); });
}

int renameat(int from_dirfd, const char* from, int to_dirfd, const char* to) noexcept {
  return rename_like(from_dirfd, from, to_dirfd, to,
                     [&] { return state.real.renameat(from_dirfd, from, to_dirfd, to); });
}

int renameat2(int from_dirfd, const char* from, int to_dirfd, const char* to,
              unsigned flags) noexcept {
  return rename_like(from_dirfd, from, to_dirfd, to,
                     [&] { return state.real.renameat2(from_dirfd, from, to_dirfd, to, flags); });
}

int unlink(const char* path) noexcept {
  initialise();
  const watched_path where = watch(AT_FDCWD, path);
  if (!where.watched) {
    return state.real.unlink(path);
  }
  return static_cast<int>(
      run_path_call(op_unlink, where, nullptr, [&] { return state.real.unlink(path); }));
}

int unlinkat(int dirfd, const char* path, int flags) noexcept {
  initialise();
  const watched_path where = watch(dirfd, path);
  if (!where.watched) {
    return state.real.unlinkat(dirfd, path, flags);
  }
  return static_cast<int>(run_path_call(op_unlink, where, nullptr,
                                        [&] { return state.real.unlinkat(dirfd, path, flags); }));
}

int close(int fd) {
  initialise();
  if (!watched_descriptor(fd)) {
    return state.real.close(fd);
  }
  return release_descriptor(fd, [&] { return state.real.close(fd); });
}

}  // extern "C"
