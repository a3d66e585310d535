#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.hpp"

// Child processes of this same program, for tests run one per process, and what a test thread
// needs to survive long enough to report its own crash.
namespace harness::impl::platform {

struct child_request {
  /// "NAME=VALUE" entries set for the child on top of this process's environment.
  std::vector<std::string> environment{};
  /// The "NAME=VALUE" entry, set like those of `environment`, that tells the child where its result
  /// channel is, given the channel's number in the child: a pipe whose writing end only the child
  /// holds. What the entry looks like is the caller's business.
  std::function<std::string(std::uint64_t channel)> channel_entry{};
  /// Standard output and error of the child go to one pipe that is read as its output; otherwise
  /// the child writes to this process's own.
  bool capture_output = true;
  /// When set, the captured output goes here as it is read instead of into `child_end::output`,
  /// so that the reader can keep what it wants of a flood.
  std::function<void(std::string_view)> output_sink{};
  /// Past this moment the child and every process it started are killed.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
  /// The child may come from the fork server (see start_fork_server) when there is one: a copy of
  /// this process as it was when the server started, which then does what a child started afresh
  /// does with no environment entries but the channel's.
  bool may_fork = false;
};

struct child_end {
  enum class how : unsigned char {
    exited,       // `code` is the exit status
    signalled,    // `code` is the signal that ended it (POSIX)
    exception,    // `code` is the unhandled exception's code (Windows)
    killed,       // the deadline passed and it was killed
    interrupted,  // the run was interrupted (see catch_interrupts) and it was killed; `code` says
                  // how
    not_started   // `start_error` says why
  };
  how ended = how::not_started;
  std::uint32_t code = 0;
  std::string output{};  // standard output and error, interleaved as written (when captured)
  std::string result{};  // what the child wrote to its result channel
  std::string start_error{};
};

/// Starts this program again as a child with `request`, collects what it writes until it ends and
/// returns how it ended. Blocks the calling thread for the child's lifetime. Whatever the child
/// started (its process group on POSIX, its job on Windows) is killed when it ends, at its
/// deadline and when the run is interrupted; a child is not started once it is.
child_end run_child(const child_request& request);

/// What a child forked by the fork server runs, given its role entry (as
/// child_request::channel_entry made it) with the result channel open on the number it names;
/// it ends the process and does not come back.
using forked_child_entry = void (*)(std::string_view role_entry) noexcept;

/// POSIX: forks a server that from now on forks the children of run_child requests that allow it,
/// each one running `entry`. Call it before any thread starts: it is made only while this process
/// runs a single thread, so that its copies hold no lock another thread held. False when it
/// cannot be made (and on Windows, which has no fork): children are then started afresh.
bool start_fork_server(forked_child_entry entry) noexcept;

/// Ends the fork server, with the children it still has, and waits for it. It also ends by itself
/// when this process does.
void stop_fork_server() noexcept;

/// From now on SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C and Ctrl+Break) interrupt the run
/// instead of ending the process: running children are killed and the caller finishes its
/// reports. The handler only records the signal and wakes the threads that wait for children.
void catch_interrupts() noexcept;

/// The signal (or console event) that interrupted the run; 0 while none has.
int interrupting_signal() noexcept;

/// How a report names it: "SIGINT", "Ctrl+C".
std::string interrupt_name(int signal);

/// How a child that left no result ended, as a report names it: "terminated by signal 11
/// (SIGSEGV)", "terminated by exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION)", "exited with
/// status 3 ...".
std::string describe_child_end(const child_end& end);

/// Child side, before the test runs: moves the result channel out of the test's way (on POSIX to
/// a high descriptor, closed on exec; on Windows a handle no longer inherited) and removes the
/// variable `channel_variable` from the environment, so that the processes the test starts see
/// neither. Returns the channel's new number.
std::uint64_t take_result_channel(std::uint64_t channel,
                                  std::string_view channel_variable) noexcept;

/// Child side: writes `bytes` to the result channel and closes it; nothing is written when the
/// channel is no longer the one take_result_channel found (the test closed it and reused its
/// number).
std::optional<os_error> write_result_channel(std::uint64_t channel,
                                             std::string_view bytes) noexcept;

/// Removes `name` from the environment, for this process and the processes it starts.
void remove_environment_variable(std::string_view name) noexcept;

/// Death-check child side: standard error (the descriptor or handle, C's and C++'s streams) goes
/// to the result channel from now on, which stays open for write_result_channel.
void redirect_standard_error(std::uint64_t channel) noexcept;

/// Death-check child side, from now on: a crash ends the process at once, for the parent to see.
/// On Windows an unhandled exception ends it with the exception's code (no dialog, no debugger),
/// and an abort(), which would end it with a plain exit status 3, first writes `abort_marker` to
/// the result channel. On POSIX the fatal signals get their default actions back (a sanitizer's
/// runtime may have taken them).
void plain_crashes(std::uint64_t channel, std::string_view abort_marker) noexcept;

/// Child side: C's stdout unbuffered, so that what `printf` wrote reaches the parent even when the
/// test crashes before a flush (and, on Windows, C's streams in binary mode).
void unbuffer_c_standard_output() noexcept;

/// Ends the process at once with `status`: no exit handlers, no static destructors.
[[noreturn]] void exit_now(int status) noexcept;

/// Why a thread could not start.
struct thread_start_failure {
  bool would_block = false;  // the system refuses more threads for now
  os_error error{};
};

/// A thread with a stack of a chosen size, for running a test. On POSIX the stacks are kept and
/// handed to later threads once joined, each with a guard below it and, below that, room for the
/// crash handler, which every such thread has from its start (see crash_stack): a thread per test
/// then costs no mapping, unmapping or clearing of stack memory. Join before destroying.
class test_thread {
 public:
  using entry_function = void (*)(void* argument) noexcept;

  /// Runs `entry(argument)` on a new thread whose stack has at least `stack_size` bytes.
  static std::variant<test_thread, thread_start_failure> start(std::size_t stack_size,
                                                               entry_function entry,
                                                               void* argument);

  test_thread() noexcept = default;
  test_thread(test_thread&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  test_thread& operator=(test_thread&& other) noexcept {
    if (this != &other) {
      join();
      state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
  }
  test_thread(const test_thread&) = delete;
  test_thread& operator=(const test_thread&) = delete;
  ~test_thread() { join(); }

  bool joinable() const noexcept { return state_ != nullptr; }
  /// Waits for the thread to end; its stack is free for the next one from then on.
  void join() noexcept;

  struct state;

 private:
  explicit test_thread(state* started) noexcept : state_(started) {}
  state* state_ = nullptr;
};

/// While alive, a fatal signal on the calling thread is handled on a stack of its own (POSIX) or
/// with stack reserved for the handler (Windows), so that a test that overflows its stack still
/// gets its crash report.
class crash_stack {
 public:
  crash_stack() noexcept;
  ~crash_stack();
  crash_stack(const crash_stack&) = delete;
  crash_stack& operator=(const crash_stack&) = delete;

 private:
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace harness::impl::platform
