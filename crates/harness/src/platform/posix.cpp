#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include "platform/cpu_limit.hpp"
#include "platform/platform.hpp"
#include "platform/write_posix.hpp"

namespace harness::impl::platform {

namespace {

int descriptor_of(stream s) noexcept {
  return s == stream::standard_output ? 1 : 2;
}

std::string describe_errno(int code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return ::strerror_r(code, buffer, sizeof buffer);
#else
  if (::strerror_r(code, buffer, sizeof buffer) != 0) {
    return "Unknown error " + std::to_string(code);
  }
  return buffer;
#endif
}

std::string demangle(const char* symbol) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so the pointer is released with std::free. A
  // plain C name such as "main" is no mangled name: the status is then nonzero and the symbol is
  // returned as it came.
  std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(symbol, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(symbol);
}

}  // namespace

std::optional<os_error> write_all(stream to, std::string_view bytes) noexcept {
  if (const int code = write_fully(descriptor_of(to), bytes); code != 0) {
    return os_error{code, describe_errno(code)};
  }
  return std::nullopt;
}

// Goes straight to the descriptor, past the FILE's own buffer, so text still buffered in `file`
// comes out after these bytes unless it was flushed first. A null `file` means descriptor 1.
bool write_now(std::FILE* file, std::string_view bytes) noexcept {
  return write_fully(file != nullptr ? ::fileno(file) : 1, bytes) == 0;
}

void pause_briefly() noexcept {
  const struct timespec millisecond { 0, 1'000'000 };
  ::nanosleep(&millisecond, nullptr);
}

namespace {

// The watchdog: a timer armed when a crash or exit report begins. SIGALRM needs no thread of its
// own and can be armed from inside a signal handler; its handler ends the process as it was told.
std::atomic<int> watchdog_signal{0};
std::atomic<int> watchdog_status{0};
std::atomic<bool> watchdog_armed{false};
constexpr unsigned watchdog_seconds = 5;

/// Has `handler` (or SIG_DFL) take `signal_number` from now on, on this thread too where the
/// thread blocks it; every other signal waits while a handler runs.
void take_signal(int signal_number, void (*handler)(int)) noexcept {
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

/// What the watchdog does when its time is up: the process ends as it was told to.
[[noreturn]] void end_as_told() noexcept {
  const int signal_number = watchdog_signal.load();
  if (signal_number != 0) {
    take_signal(signal_number, SIG_DFL);
    ::raise(signal_number);
  }
  ::_exit(watchdog_status.load());
}

void on_watchdog_alarm(int) {
  end_as_told();
}

}  // namespace

void start_watchdog() noexcept {
  // Nothing to start: the timer is set when the watchdog is armed.
}

void arm_watchdog(int signal_number, int exit_status) noexcept {
  if (watchdog_armed.exchange(true)) {
    return;
  }
  watchdog_signal.store(signal_number);
  watchdog_status.store(exit_status);
  // The arming thread takes the alarm even where the run's threads block it.
  take_signal(SIGALRM, on_watchdog_alarm);
  ::alarm(watchdog_seconds);
}

result<std::FILE*> create_file(std::string_view utf8_path) {
  const std::string path(utf8_path);
  // Close-on-exec from the start: isolated tests are started from other threads meanwhile, and a
  // report file they inherited would take whatever they write to it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file != nullptr) {
    return file;
  }
  const int code = errno;
  if (fd >= 0) {
    ::close(fd);
  }
  return error_return(
      harness_error{.kind = error_kind::plain, .message = describe_errno(code), .os_code = code});
}

std::optional<os_error> remove_file(std::string_view utf8_path) {
  const std::string path(utf8_path);
  // A file that is already absent counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
    return std::nullopt;
  }
  const int code = errno;
  return os_error{code, describe_errno(code)};
}

bool is_console(stream s) noexcept {
  return ::isatty(descriptor_of(s)) == 1;
}

bool colour_sequences_work() noexcept {
  return true;
}

std::uint64_t current_thread_id() noexcept {
#if defined(__linux__)
  return static_cast<std::uint64_t>(::syscall(SYS_gettid));
#else
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(::pthread_self()));
#endif
}

void set_current_thread_name(std::string_view name) noexcept {
#if defined(__linux__)
  // Linux allows 15 bytes and a terminator, and refuses longer names outright. A name of 20 bytes
  // keeps its first 15; the zeroed array supplies the terminator.
  char truncated[16] = {};
  std::memcpy(truncated, name.data(), std::min(name.size(), sizeof truncated - 1));
  ::pthread_setname_np(::pthread_self(), truncated);
#elif defined(__APPLE__)
  std::string copy(name);
  ::pthread_setname_np(copy.c_str());
#else
  (void)name;
#endif
}

namespace {

#if defined(__linux__)
// A file that cannot be opened reads as empty text, not as an error.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The smallest CPU quota of the process's control group and its parents, in whole CPUs.
std::optional<std::size_t> cgroup_cpu_quota() {
  namespace limit = cpu_limit;
  const limit::mounts mounted = limit::parse_mountinfo(file_text("/proc/self/mountinfo"));
  const limit::membership member = limit::parse_proc_cgroup(file_text("/proc/self/cgroup"));
  std::optional<std::size_t> smallest;
  // Folders without a limit are passed over: 4, none and 2 give 2. The minimum counts because a
  // parent group's quota also binds the groups below it.
  const auto consider = [&](std::optional<std::size_t> cpus) {
    if (cpus && (!smallest || *cpus < *smallest)) {
      smallest = cpus;
    }
  };
  if (mounted.unified && member.unified) {
    for (const std::string& folder : limit::limit_folders(*mounted.unified, *member.unified)) {
      consider(limit::cpus_from_cpu_max(file_text(folder + "/cpu.max")));
    }
  }
  if (mounted.cpu_controller && member.cpu_controller) {
    for (const std::string& folder :
         limit::limit_folders(*mounted.cpu_controller, *member.cpu_controller)) {
      consider(limit::cpus_from_cfs(file_text(folder + "/cpu.cfs_quota_us"),
                                    file_text(folder + "/cpu.cfs_period_us")));
    }
  }
  return smallest;
}
#endif

}  // namespace

std::size_t logical_processor_count() noexcept {
  // Zero stands for "not known yet" throughout.
  std::size_t count = 0;
#if defined(__linux__)
  // What the process may use, not what the machine has: `taskset`, cpusets and container limits.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    count = static_cast<std::size_t>(CPU_COUNT(&allowed));
  }
  // This function is noexcept while the quota code builds strings, so an exception that got out
  // would end the process.
  try {
    // The quota can only lower a known count: 8 allowed CPUs with a quota of 2 give 2, with a
    // quota of 16 they stay 8. If the affinity call failed, the quota is taken as it is.
    if (const auto quota = cgroup_cpu_quota(); quota && (count == 0 || *quota < count)) {
      count = *quota;
    }
  } catch (...) {
    // Unreadable limits leave the affinity's count.
  }
#endif
  if (count == 0) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? static_cast<std::size_t>(online) : std::thread::hardware_concurrency();
  }
  return count;
}

std::vector<std::string> capture_backtrace(std::size_t skip) {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::vector<std::string> symbols;
  // Frame 0 is this function itself, hence the extra 1: a skip of 0 begins with the caller. A skip
  // beyond the captured frames gives an empty list.
  for (int i = static_cast<int>(skip) + 1; i < count; ++i) {
    Dl_info info{};
    std::string line;
    // dladdr knows only dynamic symbols, so a static function usually has no name here and is
    // shown by its address.
    if (::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
      // The distance from the symbol's start: a frame at 0x4015 in a function at 0x4000 ends in "+
      // 0x15".
      const auto offset = reinterpret_cast<std::uintptr_t>(frames[i]) -
                          reinterpret_cast<std::uintptr_t>(info.dli_saddr);
      line = demangle(info.dli_sname) + " + 0x" + [&] {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%zx", static_cast<std::size_t>(offset));
        return std::string(hex);
      }();
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", frames[i]);
      line = address;
    }
    if (info.dli_fname != nullptr) {
      line += std::string("\n             in ") + info.dli_fname;
    }
    symbols.push_back(std::move(line));
  }
  return symbols;
}

namespace {

crash_callback installed_callback = nullptr;
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// strsignal's words, without its translation lookup, which a signal handler may not make.
const char* signal_description(int signal_number) noexcept {
  switch (signal_number) {
    case SIGSEGV:
      return "Segmentation fault";
    case SIGABRT:
      return "Aborted";
    case SIGBUS:
      return "Bus error";
    case SIGFPE:
      return "Floating point exception";
    case SIGILL:
      return "Illegal instruction";
    default:
      return "Fatal signal";
  }
}

void on_fatal_signal(int signal_number) {
  // With the default action restored and SA_NODEFER leaving the signal unblocked, a second fault
  // of the same kind inside the callback ends the process instead of re-entering this handler.
  const crash_callback callback = installed_callback;
  // Die the way the signal would have killed us, whatever the callback does.
  struct sigaction restore {};
  restore.sa_handler = SIG_DFL;
  ::sigemptyset(&restore.sa_mask);
  ::sigaction(signal_number, &restore, nullptr);
  if (callback != nullptr) {
    // Armed before the callback, which may hang on a lock the crashed code held; the watchdog then
    // ends the process after its delay. The status follows the shell's convention: signal 11 gives
    // 139.
    arm_watchdog(signal_number, 128 + signal_number);
    callback(signal_description(signal_number));
  }
  ::raise(signal_number);
}

}  // namespace

void set_crash_callback(crash_callback callback) noexcept {
  // Stored before the handlers are installed, so that a signal arriving in between finds the new
  // callback. A null callback puts the default actions back.
  installed_callback = callback;
  for (const int signal_number : fatal_signals) {
    struct sigaction action {};
    action.sa_handler = callback != nullptr ? on_fatal_signal : SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    // On the thread's crash_stack when it has one: a stack overflow leaves no room on its own.
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    ::sigaction(signal_number, &action, nullptr);
  }
}

std::string native_path(std::string_view path) {
  return std::string(path);
}

namespace {

void on_broken_pipe(int) {}

}  // namespace

void ignore_broken_pipes() noexcept {
  // A handler that does nothing, not SIG_IGN: the write still fails with EPIPE, and exec resets a
  // handler to the default, while SIG_IGN would reach every process a test starts (`yes | head`
  // would print errors instead of ending quietly). SA_RESTART: other calls go on as if no signal
  // had come.
  struct sigaction quiet {};
  quiet.sa_handler = on_broken_pipe;
  ::sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &quiet, nullptr);
}

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
  // The range stops before argv[argc], the null pointer that ends the array.
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace harness::impl::platform
