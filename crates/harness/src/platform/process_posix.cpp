#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/fork_server_posix.hpp"
#include "platform/process.hpp"
#include "platform/write_posix.hpp"

extern char** environ;

namespace harness::impl::platform {

namespace {

using clock = std::chrono::steady_clock;

// The descriptor a child finds its result channel on; fixed, so that spawning is simple.
constexpr int child_result_descriptor = 3;

// Between reads, how often a child whose output is held open by processes it started is checked
// for having ended.
constexpr auto exit_check_interval = std::chrono::milliseconds(100);
// The same for a child that has closed its pipes, as it does right before it exits.
constexpr auto closed_pipes_check_interval = std::chrono::milliseconds(1);

// Once the child has ended and its group is killed, what is still in its pipes is read; a process
// that left the group cannot keep the run reading for ever.
constexpr int reads_after_end = 64;

// Where a child moves its result channel: above the descriptors a test normally opens, so that a
// test that closes 3 and opens a file does not get the channel.
constexpr int high_descriptors[] = {512, 64};

// The signal that interrupted the run, and a pipe that becomes readable when it comes, for the
// threads that wait for children in poll(2). Set up once, never closed.
std::atomic<int> interrupted_by{0};
int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int signal_number) {
  int none = 0;
  if (interrupted_by.compare_exchange_strong(none, signal_number)) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(interrupt_pipe[1], &byte, 1);
    errno = saved;
  }
}

/// The result channel as take_result_channel found it.
struct channel_identity {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};
channel_identity result_channel_identity;

std::string program_path() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

struct descriptor {
  int fd = -1;
  descriptor() = default;
  explicit descriptor(int value) : fd(value) {}
  descriptor(descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    reset();
    fd = std::exchange(other.fd, -1);
    return *this;
  }
  ~descriptor() { reset(); }
  void reset() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
};

/// Both ends close on exec: a child started by another thread at the same moment must not hold
/// this pipe open. The child's copies are made by dup2, which clears the flag.
bool make_pipe(descriptor& read_end, descriptor& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return false;
  }
  read_end = descriptor(ends[0]);
  write_end = descriptor(ends[1]);
  return true;
}

std::vector<std::string> child_environment(const child_request& request, int result_fd) {
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> ours = request.environment;
  if (request.channel_entry) {
    ours.push_back(request.channel_entry(static_cast<std::uint64_t>(result_fd)));
  }
  std::vector<std::string_view> names;
  for (const std::string& entry : ours) {
    names.push_back(name_of(entry));
  }
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::find(names.begin(), names.end(), name_of(*entry)) == names.end()) {
      variables.emplace_back(*entry);
    }
  }
  variables.insert(variables.end(), ours.begin(), ours.end());
  return variables;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

std::string error_text(const char* what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

/// Reads what is there; false once the pipe is at its end (or broken).
bool read_some(int fd, std::string& into) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return false;
  }
}

/// Whether the child has ended, leaving it unreaped: until it is reaped its process id, and so its
/// process group's, cannot be given to another process.
bool has_ended(pid_t child) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == child;
    }
    if (errno != EINTR) {
      return true;  // not ours to wait for any more
    }
  }
}

std::optional<int> reaped(pid_t child, int options) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(child, &status, options);
    if (got == child) {
      return status;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return std::nullopt;
  }
}

struct spawned {
  pid_t pid = -1;
  std::string error;
};

spawned spawn(const child_request& request, int output_fd, int result_fd) {
  static const std::string program = program_path();
  if (program.empty()) {
    return {.pid = -1, .error = "cannot find this program's own path"};
  }
  posix_spawn_file_actions_t actions;
  if (const int code = ::posix_spawn_file_actions_init(&actions); code != 0) {
    return {.pid = -1, .error = error_text("posix_spawn_file_actions_init", code)};
  }
  int code = 0;
  if (output_fd >= 0) {
    code = code != 0 ? code : ::posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    code = code != 0 ? code : ::posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
  }
  code = code != 0
             ? code
             : ::posix_spawn_file_actions_adddup2(&actions, result_fd, child_result_descriptor);
  std::vector<std::string> environment = child_environment(request, child_result_descriptor);
  std::vector<char*> envp = pointers_to(environment);
  std::string argument0 = program;
  char* argv[] = {argument0.data(), nullptr};
  // A process group of its own, led by the child: whatever the test starts is in it and is killed
  // with it, and a Ctrl+C at the terminal reaches this process alone, which then kills the group.
  posix_spawnattr_t attributes;
  code = code != 0 ? code : ::posix_spawnattr_init(&attributes);
  const bool attributes_made = code == 0;
  code = code != 0 ? code : ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  code = code != 0 ? code : ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  if (code == 0) {
    code = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
  }
  if (attributes_made) {
    ::posix_spawnattr_destroy(&attributes);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  if (code != 0) {
    return {.pid = -1, .error = error_text("cannot start a process for the test", code)};
  }
  return {.pid = pid, .error = {}};
}

child_end ended_by(int status) {
  child_end end;
  if (WIFSIGNALED(status)) {
    end.ended = child_end::how::signalled;
    end.code = static_cast<std::uint32_t>(WTERMSIG(status));
  } else {
    end.ended = child_end::how::exited;
    end.code = static_cast<std::uint32_t>(WEXITSTATUS(status));
  }
  return end;
}

const char* signal_name(int number) {
  switch (number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGKILL:
      return "SIGKILL";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    case SIGALRM:
      return "SIGALRM";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGXCPU:
      return "SIGXCPU";
    case SIGXFSZ:
      return "SIGXFSZ";
    default:
      return nullptr;
  }
}

}  // namespace

child_end run_child(const child_request& request) {
  if (const int signal_number = interrupting_signal(); signal_number != 0) {
    return child_end{.ended = child_end::how::interrupted,
                     .code = static_cast<std::uint32_t>(signal_number)};
  }
  descriptor output_read;
  descriptor output_write;
  descriptor result_read;
  descriptor result_write;
  if ((request.capture_output && !make_pipe(output_read, output_write)) ||
      !make_pipe(result_read, result_write)) {
    return child_end{.start_error = error_text("cannot make a pipe for the test", errno)};
  }
  if (result_write.fd == child_result_descriptor) {
    // dup2 onto itself would keep close-on-exec set.
    result_write =
        descriptor(::fcntl(result_write.fd, F_DUPFD_CLOEXEC, child_result_descriptor + 1));
  }
  // From the fork server when it may, started afresh otherwise (or when the server cannot fork).
  spawned child;
  descriptor link;
  if (request.may_fork && fork_server_running()) {
    const int output_fd = request.capture_output ? output_write.fd : STDOUT_FILENO;
    const int error_fd = request.capture_output ? output_write.fd : STDERR_FILENO;
    link = descriptor(fork_from_server(
        request.channel_entry ? request.channel_entry(child_result_descriptor) : std::string(),
        output_fd, error_fd, result_write.fd));
  }
  const auto start_afresh = [&] {
    child = spawn(request, output_write.fd, result_write.fd);
    output_write.reset();
    result_write.reset();
    return child.pid >= 0;
  };
  if (link.fd < 0 && !start_afresh()) {
    return child_end{.start_error = child.error};
  }
  // A served child is the server's to wait for: it answers on the link once it has killed the
  // child's group and reaped the child, and kills them when asked. Until then this process keeps
  // its own ends of the pipes, so that the child's end wakes this thread once, with the answer,
  // and not again for each pipe closing; they are closed then, and what is left in the pipes is
  // read as for any child.
  bool served = link.fd >= 0;
  std::optional<int> served_status;
  const auto child_has_ended = [&] {
    return served ? served_status.has_value() : has_ended(child.pid);
  };
  const auto kill_child = [&] {
    if (served) {
      if (!served_status) {
        kill_served_child(link.fd);  // once the status is here, the server has killed them
      }
    } else {
      ::kill(-child.pid, SIGKILL);
    }
  };

  std::string output;
  std::string result;
  bool ended = false;  // the child has ended or been killed, and its group with it
  std::optional<child_end> killed;
  int reads_left = reads_after_end;
  // Read until every pipe is at its end. The deadline, an interrupt and the child's end are looked
  // at on every round, however much there is to read: a test that floods its output is killed on
  // time. When the child ends, whatever it started is killed too, and the output it left in the
  // pipes is read.
  for (;;) {
    if (!ended) {
      const int signal_number = interrupting_signal();
      if (signal_number != 0) {
        killed = child_end{.ended = child_end::how::interrupted,
                           .code = static_cast<std::uint32_t>(signal_number)};
      } else if (request.deadline && clock::now() >= *request.deadline) {
        killed = child_end{.ended = child_end::how::killed};
      }
      if (killed || child_has_ended()) {
        kill_child();
        ended = true;
        // A served child's pipes now end as soon as nothing else holds them.
        output_write.reset();
        result_write.reset();
      }
    }
    pollfd open[4];
    std::string* sinks[4] = {nullptr, nullptr, nullptr, nullptr};
    nfds_t count = 0;
    for (auto [fd, sink] :
         {std::pair{output_read.fd, &output}, std::pair{result_read.fd, &result}}) {
      if (fd >= 0) {
        open[count] = pollfd{fd, POLLIN, 0};
        sinks[count++] = sink;
      }
    }
    if (ended && (count == 0 || reads_left-- == 0)) {
      break;
    }
    const nfds_t pipes = count;
    if (!ended && interrupt_pipe[0] >= 0) {
      // Never read: once a signal came it stays readable for every thread that waits.
      open[count++] = pollfd{interrupt_pipe[0], POLLIN, 0};
    }
    if (!ended && served) {
      open[count++] = pollfd{link.fd, POLLIN, 0};
    }
    int timeout_ms = 0;
    if (!ended) {
      // With its pipes closed the child is normally about to exit: look again soon.
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          pipes == 0 ? closed_pipes_check_interval : exit_check_interval);
      if (request.deadline) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*request.deadline - clock::now());
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
      }
      timeout_ms = static_cast<int>(wait.count());
    }
    const int ready = ::poll(open, count, timeout_ms);
    if (ready < 0 && errno != EINTR) {
      break;
    }
    if (ready == 0 && ended) {
      break;  // nothing more is waiting in the pipes
    }
    bool not_forked = false;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (served && open[i].fd == link.fd && open[i].revents != 0) {
        const served_news news = read_served_news(link.fd, false);
        served_status =
            news.said == served_news::what::ended ? std::optional<int>(news.value) : std::nullopt;
        not_forked = news.said == served_news::what::not_forked;
      }
      if (sinks[i] != nullptr && open[i].revents != 0 && !read_some(open[i].fd, *sinks[i])) {
        (open[i].fd == output_read.fd ? output_read : result_read).reset();
      }
      if (sinks[i] == &output && request.output_sink) {
        request.output_sink(output);
        output.clear();
      }
    }
    if (not_forked) {
      // The server closed what it was sent and wrote nothing to the pipes: they serve a child
      // started afresh instead.
      link.reset();
      served = false;
      if (!start_afresh()) {
        return child_end{.start_error = child.error};
      }
    }
  }
  if (!ended) {
    kill_child();  // poll failed: nothing may outlive the test
  }
  std::optional<int> status = served_status;
  if (!served) {
    status = reaped(child.pid, 0);
  } else if (!status) {
    const served_news news = read_served_news(link.fd, true);
    if (news.said == served_news::what::ended) {
      status = news.value;
    } else if (!killed) {
      return child_end{.start_error = error_text("the fork server could not fork", news.value)};
    }
  }
  child_end end = killed ? std::move(*killed) : ended_by(status.value_or(0));
  end.output = std::move(output);
  end.result = std::move(result);
  return end;
}

void catch_interrupts() noexcept {
  if (interrupt_pipe[0] < 0 && ::pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
      continue;  // ignored by whoever started us (nohup, a background job): it stays so
    }
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

int interrupting_signal() noexcept {
  return interrupted_by.load();
}

std::string interrupt_name(int signal_number) {
  const char* name = signal_name(signal_number);
  return name != nullptr ? std::string(name) : "signal " + std::to_string(signal_number);
}

std::string describe_child_end(const child_end& end) {
  switch (end.ended) {
    case child_end::how::signalled: {
      const int number = static_cast<int>(end.code);
      const char* name = signal_name(number);
      return "terminated by signal " + std::to_string(number) +
             (name != nullptr ? " (" + std::string(name) + ")" : std::string());
    }
    case child_end::how::exited:
      return "exited with status " + std::to_string(end.code) + " before the test finished";
    case child_end::how::exception:
    case child_end::how::killed:
      return "killed";
    case child_end::how::interrupted:
      return "killed when the run was interrupted by " + interrupt_name(static_cast<int>(end.code));
    case child_end::how::not_started:
      break;
  }
  return end.start_error;
}

void remove_environment_variable(std::string_view name) noexcept {
  try {
    ::unsetenv(std::string(name).c_str());
  } catch (...) {
    // Out of memory before any test ran: the variable stays, the test still runs.
  }
}

std::uint64_t take_result_channel(std::uint64_t channel,
                                  std::string_view channel_variable) noexcept {
  remove_environment_variable(channel_variable);
#if defined(__linux__)
  // A parent that dies without a word (SIGKILL) takes its test with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
  int fd = static_cast<int>(channel);
  for (const int lowest : high_descriptors) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest);
    if (moved >= 0) {
      ::close(fd);
      fd = moved;
      break;
    }
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  struct stat found {};
  if (::fstat(fd, &found) == 0) {
    result_channel_identity = {.known = true, .device = found.st_dev, .inode = found.st_ino};
  }
  return static_cast<std::uint64_t>(fd);
}

std::optional<os_error> write_result_channel(std::uint64_t channel,
                                             std::string_view bytes) noexcept {
  const int fd = static_cast<int>(channel);
  struct stat now {};
  if (!result_channel_identity.known || ::fstat(fd, &now) != 0 ||
      now.st_dev != result_channel_identity.device || now.st_ino != result_channel_identity.inode) {
    return os_error{EBADF, "the test closed the result channel"};
  }
  const int code = write_fully(fd, bytes);
  ::close(fd);
  if (code != 0) {
    return os_error{code, std::strerror(code)};
  }
  return std::nullopt;
}

void redirect_standard_error(std::uint64_t channel) noexcept {
  std::fflush(stderr);
  ::dup2(static_cast<int>(channel), STDERR_FILENO);
}

void plain_crashes(std::uint64_t, std::string_view) noexcept {
  // A sanitizer's runtime would catch these, report and exit with a status of its own; the
  // harness's own quiet SIGPIPE handler would turn a write to a closed pipe into EPIPE.
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE}) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void unbuffer_c_standard_output() noexcept {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void exit_now(int status) noexcept {
  std::_Exit(status);
}

namespace {

// Enough for the crash report: the handler formats a line and hands the captured output on.
constexpr std::size_t crash_handler_room = 128 * 1024;
// Between the handler's room and the stack proper: a frame that runs past the stack's end faults
// here, however large it is, instead of landing in the handler's room.
constexpr std::size_t stack_guard_size = 64 * 1024;
// Stacks kept for later threads; more are given back to the system when their threads end.
constexpr std::size_t stacks_kept = 64;

std::size_t page_rounded(std::size_t size) {
  static const std::size_t page = [] {
    const long reported = ::sysconf(_SC_PAGESIZE);
    return reported > 0 ? static_cast<std::size_t>(reported) : std::size_t{4096};
  }();
  return (size + page - 1) / page * page;
}

/// One mapping, from its lowest address: the crash handler's room, a guard that is never
/// accessible, and the stack, which grows down towards the guard.
struct thread_stack {
  char* base = nullptr;
  std::size_t length = 0;
  std::size_t usable = 0;

  char* stack_bottom() const { return base + (length - usable); }
};

/// Stacks of joined threads. Never destroyed: a thread may still end while the process exits.
struct stack_pool {
  std::mutex mutex;
  std::vector<thread_stack> idle;
};

stack_pool& stacks() {
  static stack_pool* const pool = new stack_pool;
  return *pool;
}

/// A stack of `usable` bytes (page-rounded), or the mapping's errno.
std::variant<thread_stack, int> take_stack(std::size_t usable) {
  {
    stack_pool& pool = stacks();
    const std::lock_guard lock(pool.mutex);
    const auto found = std::find_if(pool.idle.begin(), pool.idle.end(),
                                    [&](const thread_stack& s) { return s.usable == usable; });
    if (found != pool.idle.end()) {
      const thread_stack reused = *found;
      *found = pool.idle.back();
      pool.idle.pop_back();
      return reused;
    }
  }
  const std::size_t room = page_rounded(crash_handler_room);
  const std::size_t guard = page_rounded(stack_guard_size);
  const std::size_t length = room + guard + usable;
  // Address space only: pages are committed when the thread first touches them.
  void* memory = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) {
    return errno;
  }
  char* base = static_cast<char*>(memory);
  if (::mprotect(base + room, guard, PROT_NONE) != 0) {
    const int code = errno;
    ::munmap(memory, length);
    return code;
  }
  return thread_stack{.base = base, .length = length, .usable = usable};
}

void give_back(const thread_stack& stack) {
  {
    stack_pool& pool = stacks();
    const std::lock_guard lock(pool.mutex);
    if (pool.idle.size() < stacks_kept) {
      pool.idle.push_back(stack);
      return;
    }
  }
  ::munmap(stack.base, stack.length);
}

/// Has the calling thread's fatal signals handled in `room`, unless it has a signal stack already
/// (a sanitizer's runtime gives every thread its own, and frees it when the thread ends).
void handle_crashes_in(char* room) noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    return;
  }
  stack_t stack{};
  stack.ss_sp = room;
  stack.ss_size = page_rounded(crash_handler_room);
  ::sigaltstack(&stack, nullptr);
}

}  // namespace

struct test_thread::state {
  pthread_t id{};
  thread_stack stack{};
  entry_function entry = nullptr;
  void* argument = nullptr;
};

namespace {

void* run_test_thread(void* raw) {
  const auto& started = *static_cast<const test_thread::state*>(raw);
  handle_crashes_in(started.stack.base);
  started.entry(started.argument);
  return nullptr;
}

}  // namespace

std::variant<test_thread, thread_start_failure> test_thread::start(std::size_t stack_size,
                                                                   entry_function entry,
                                                                   void* argument) {
  auto taken = take_stack(page_rounded(std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN)));
  if (const int* code = std::get_if<int>(&taken)) {
    // As pthread_create says of a stack it cannot map: not now.
    return thread_start_failure{.would_block = *code == ENOMEM || *code == EAGAIN,
                                .error = os_error{*code, std::strerror(*code)}};
  }
  auto* started = new state{
      .id = {}, .stack = std::get<thread_stack>(taken), .entry = entry, .argument = argument};
  pthread_attr_t attributes;
  int code = ::pthread_attr_init(&attributes);
  if (code == 0) {
    code =
        ::pthread_attr_setstack(&attributes, started->stack.stack_bottom(), started->stack.usable);
    if (code == 0) {
      code = ::pthread_create(&started->id, &attributes, run_test_thread, started);
    }
    ::pthread_attr_destroy(&attributes);
  }
  if (code != 0) {
    give_back(started->stack);
    delete started;
    return thread_start_failure{.would_block = code == EAGAIN,
                                .error = os_error{code, std::strerror(code)}};
  }
  return test_thread(started);
}

void test_thread::join() noexcept {
  if (state_ == nullptr) {
    return;
  }
  ::pthread_join(state_->id, nullptr);
  give_back(state_->stack);
  delete state_;
  state_ = nullptr;
}

crash_stack::crash_stack() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
    return;  // the thread has one already (a test thread's, a nested run's or the program's own)
  }
  const std::size_t size = page_rounded(crash_handler_room);
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return;
  }
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, size);
    return;
  }
  memory_ = memory;
  size_ = size;
}

crash_stack::~crash_stack() {
  if (memory_ == nullptr) {
    return;
  }
  stack_t disable{};
  disable.ss_flags = SS_DISABLE;
  ::sigaltstack(&disable, nullptr);
  ::munmap(memory_, size_);
}

}  // namespace harness::impl::platform
