#pragma once

#include "harness/language.hpp"

#include <exception>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace harness {

namespace impl {

struct test_context;

/// A thread that belongs to the calling thread's test: while a ticket lives, its test does not
/// end, and a thread that adopts it routes its output and failures to that test.
class helper_ticket {
 public:
  /// Counts a helper of the calling thread's test (none on a thread that belongs to no test).
  helper_ticket();
  helper_ticket(helper_ticket&& other) noexcept;
  helper_ticket& operator=(helper_ticket&&) = delete;
  ~helper_ticket();

  /// Makes the ticket's test that of the calling thread, a new one, for the object's lifetime.
  class adopted {
   public:
    explicit adopted(const helper_ticket& ticket) noexcept;
    ~adopted();
    adopted(const adopted&) = delete;
    adopted& operator=(const adopted&) = delete;
  };

 private:
  void* state_;  // the test's shared context, or nullptr
};

/// Reports a failure that escaped a helper thread and counts it against the owning test.
void report_helper_failure(std::exception_ptr failure) noexcept;

/// What a helper thread runs. The ticket is the first member, so it is destroyed last: the test
/// waits until everything the thread owns is gone.
template <class Task, class Arguments>
struct helper_call {
  helper_ticket ticket;
  Task task;
  Arguments arguments;

  void operator()() {
    const helper_ticket::adopted scope(ticket);
    try {
      std::apply(task, std::move(arguments));
    } catch (...) {
      report_helper_failure(std::current_exception());
    }
  }
};

}  // namespace impl

/// Starts a thread that belongs to the calling test: what it prints is captured with the test's
/// output, a failure on it fails the test, and the test ends only after the thread has ended
/// (so a detached helper keeps its test running).
template <class F, class... Args>
std::thread spawn_thread(F&& function, Args&&... args) {
  using call = impl::helper_call<std::decay_t<F>, std::tuple<std::decay_t<Args>...>>;
  return std::thread(call{impl::helper_ticket(), std::forward<F>(function),
                          std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)});
}

}  // namespace harness
