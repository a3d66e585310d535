#include <windows.h>

#include <memory>
#include <new>

#include "platform/thread_settings.hpp"

namespace harness::impl::platform {

// Windows has no signal masks; a new thread runs on the process's processors at its priority.
struct thread_settings::state {
  int priority = THREAD_PRIORITY_NORMAL;
  bool have_priority = false;
  DWORD_PTR affinity = 0;
};

thread_settings::thread_settings() noexcept = default;
thread_settings::thread_settings(thread_settings&&) noexcept = default;
thread_settings& thread_settings::operator=(thread_settings&&) noexcept = default;
thread_settings::~thread_settings() = default;

thread_settings thread_settings::of_current_thread() noexcept {
  thread_settings settings;
  settings.state_.reset(new (std::nothrow) state{});
  if (!settings.state_) {
    return settings;
  }
  state& now = *settings.state_;
  now.priority = ::GetThreadPriority(::GetCurrentThread());
  now.have_priority = now.priority != THREAD_PRIORITY_ERROR_RETURN;
  // A thread's own affinity can only be read by setting it: the process's is what a new one gets.
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &now.affinity, &system_mask)) {
    now.affinity = 0;
  }
  return settings;
}

void thread_settings::apply_to_current_thread() const noexcept {
  if (!state_) {
    return;
  }
  if (state_->have_priority) {
    ::SetThreadPriority(::GetCurrentThread(), state_->priority);
  }
  if (state_->affinity != 0) {
    ::SetThreadAffinityMask(::GetCurrentThread(), state_->affinity);
  }
}

}  // namespace harness::impl::platform
