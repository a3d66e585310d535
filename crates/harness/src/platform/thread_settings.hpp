#pragma once

#include <memory>

namespace harness::impl::platform {

/// What a test may change about the thread it runs on and a new thread gets from the thread that
/// starts it: the signal mask, the processor affinity and the scheduling (policy, priority and, on
/// Linux, the nice value). A thread that runs one test after another puts them back before each.
class thread_settings {
 public:
  /// The calling thread's settings.
  static thread_settings of_current_thread() noexcept;

  /// Gives the calling thread these settings again, as far as the system lets it (a nice value
  /// once raised needs a privilege to lower); what it refuses stays as the test left it.
  void apply_to_current_thread() const noexcept;

  struct state;

  thread_settings() noexcept;
  thread_settings(thread_settings&&) noexcept;
  thread_settings& operator=(thread_settings&&) noexcept;
  ~thread_settings();

 private:
  std::unique_ptr<state> state_;
};

}  // namespace harness::impl::platform
