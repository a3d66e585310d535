#pragma once

#include <atomic>
#include <thread>

// The lock of a running test's shared state. Every write a test makes to std::cout or std::cerr
// takes it, twice for `std::cout << line << '\n'`, and almost always from the one thread that
// writes to that test's buffer: so it costs one exchange to take and one plain store to give
// back, inline. Threads wait on it only while another thread of the same test (or a report of it)
// copies bytes in or out, so a waiter spins a little and then yields.
namespace harness::impl {

class test_lock {
 public:
  void lock() noexcept {
    if (!held_.exchange(true, std::memory_order_acquire)) {
      return;
    }
    wait_and_lock();
  }

  /// Async-signal-safe: a crash report takes what it can, and does not wait.
  bool try_lock() noexcept {
    return !held_.load(std::memory_order_relaxed) &&
           !held_.exchange(true, std::memory_order_acquire);
  }

  void unlock() noexcept { held_.store(false, std::memory_order_release); }

 private:
  void wait_and_lock() noexcept {
    for (unsigned attempt = 0;; ++attempt) {
      if (!held_.load(std::memory_order_relaxed) &&
          !held_.exchange(true, std::memory_order_acquire)) {
        return;
      }
      if (attempt >= spins_before_yielding) {
        std::this_thread::yield();
      }
    }
  }

  static constexpr unsigned spins_before_yielding = 64;
  std::atomic<bool> held_{false};
};

static_assert(std::atomic<bool>::is_always_lock_free, "a crash report takes the lock in a handler");

}  // namespace harness::impl
