#include <pthread.h>
#include <sched.h>
#include <signal.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>

#include "platform/thread_settings.hpp"

namespace harness::impl::platform {

namespace {

#if defined(__linux__)
/// The first version of the kernel's `struct sched_attr`, which every kernel that has the call
/// fills in.
struct scheduling_attributes {
  std::uint32_t size = sizeof(scheduling_attributes);
  std::uint32_t policy = 0;
  std::uint64_t flags = 0;
  std::int32_t nice = 0;
  std::uint32_t priority = 0;
  std::uint64_t runtime = 0;
  std::uint64_t deadline = 0;
  std::uint64_t period = 0;
};

/// Whether two readings agree on what the harness restores: policy, flags, nice value, priority.
bool same_scheduling(const scheduling_attributes& a, const scheduling_attributes& b) noexcept {
  return a.policy == b.policy && a.flags == b.flags && a.nice == b.nice && a.priority == b.priority;
}
#endif

}  // namespace

struct thread_settings::state {
  sigset_t signal_mask{};
  bool have_signal_mask = false;
  int policy = 0;
  sched_param scheduling{};
  bool have_scheduling = false;
#if defined(__linux__)
  cpu_set_t affinity{};
  bool have_affinity = false;
  int nice = 0;
  bool have_nice = false;
  /// The kernel's policy, flags, nice value and priority in one (see read_scheduling).
  scheduling_attributes kernel_scheduling{};
  bool have_kernel_scheduling = false;
#endif
};

namespace {

#if defined(__linux__)
/// The calling thread's policy, flags, nice value and priority with one system call, where four
/// would read them one by one; false where the kernel lacks the call or refuses it.
bool read_scheduling(scheduling_attributes& into) noexcept {
#if defined(SYS_sched_getattr)
  return ::syscall(SYS_sched_getattr, 0, &into, sizeof into, 0) == 0;
#else
  (void)into;
  return false;
#endif
}
#endif

bool scheduling_is(int policy, const sched_param& scheduling) noexcept {
#if defined(__linux__)
  sched_param now{};
  return ::sched_getscheduler(0) == policy && ::sched_getparam(0, &now) == 0 &&
         now.sched_priority == scheduling.sched_priority;
#else
  (void)policy;
  (void)scheduling;
  return false;
#endif
}

}  // namespace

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
  now.have_signal_mask = ::pthread_sigmask(SIG_SETMASK, nullptr, &now.signal_mask) == 0;
  now.have_scheduling =
      ::pthread_getschedparam(::pthread_self(), &now.policy, &now.scheduling) == 0;
#if defined(__linux__)
  CPU_ZERO(&now.affinity);
  now.have_affinity = ::sched_getaffinity(0, sizeof now.affinity, &now.affinity) == 0;
  // The nice value is the thread's own on Linux; -1 is a valid value, hence errno.
  errno = 0;
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  now.nice = ::getpriority(PRIO_PROCESS, thread);
  now.have_nice = errno == 0;
  now.have_kernel_scheduling = read_scheduling(now.kernel_scheduling);
#endif
  return settings;
}

void thread_settings::apply_to_current_thread() const noexcept {
  if (!state_) {
    return;
  }
  const state& wanted = *state_;
  if (wanted.have_signal_mask) {
    ::pthread_sigmask(SIG_SETMASK, &wanted.signal_mask, nullptr);
  }
#if defined(__linux__)
  // What a test changed is rare: one read of the scheduling says whether any of it needs setting.
  bool scheduling_unchanged = false;
  if (wanted.have_kernel_scheduling) {
    scheduling_attributes now;
    scheduling_unchanged = read_scheduling(now) && same_scheduling(now, wanted.kernel_scheduling);
  }
#else
  const bool scheduling_unchanged = false;
#endif
  // Setting the scheduling or the affinity takes the kernel's run-queue locks, reading them does
  // not: they are set only when a test changed them. The kernel's own values are read, since
  // glibc keeps a copy of the scheduling that a direct system call leaves behind.
  if (!scheduling_unchanged && wanted.have_scheduling &&
      !scheduling_is(wanted.policy, wanted.scheduling)) {
    ::pthread_setschedparam(::pthread_self(), wanted.policy, &wanted.scheduling);
  }
#if defined(__linux__)
  if (wanted.have_affinity) {
    cpu_set_t now;
    CPU_ZERO(&now);
    if (::sched_getaffinity(0, sizeof now, &now) != 0 || !CPU_EQUAL(&now, &wanted.affinity)) {
      ::sched_setaffinity(0, sizeof wanted.affinity, &wanted.affinity);
    }
  }
  if (!scheduling_unchanged && wanted.have_nice) {
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    if (::getpriority(PRIO_PROCESS, thread) != wanted.nice || errno != 0) {
      ::setpriority(PRIO_PROCESS, thread, wanted.nice);
    }
  }
#endif
}

}  // namespace harness::impl::platform
