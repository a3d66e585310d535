#pragma once

#include <cstddef>
#include <memory>
#include <variant>

#include "platform/process.hpp"

namespace harness::impl {

/// A test thread that runs one test after another (HARNESS_REUSE_THREADS). Before each test it
/// takes back the signal mask, affinity and scheduling it started with, which are those a new
/// thread of the harness would have.
class worker {
 public:
  using entry_function = platform::test_thread::entry_function;

  /// A new worker, waiting for its first test, with a stack of at least `stack_size` bytes. It
  /// sleeps while it waits: it goes on from test to test itself (see the scheduler) and waits only
  /// when there is nothing for it.
  static std::variant<std::unique_ptr<worker>, platform::thread_start_failure> start(
      std::size_t stack_size);

  /// Has the worker, which must be waiting, run `entry(argument)`; it waits again afterwards.
  void run(entry_function entry, void* argument) noexcept;

  /// Tells the worker to end once it waits and joins it: its thread-local objects are destroyed
  /// then. A worker stuck in a test is never destroyed but left behind (see abandon).
  ~worker();

  /// Leaves the worker to a test that does not end: its thread and state are never freed.
  static void abandon(std::unique_ptr<worker> stuck) noexcept;

  worker(const worker&) = delete;
  worker& operator=(const worker&) = delete;

  struct state;

 private:
  explicit worker(std::unique_ptr<state> shared) noexcept;
  std::unique_ptr<state> state_;
  platform::test_thread thread_{};
};

/// One turn of a spin-wait: tells the processor so, where it has an instruction for it.
inline void pause_processor() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace harness::impl
