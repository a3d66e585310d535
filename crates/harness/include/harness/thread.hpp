#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace harness {

namespace impl {

struct test_context;

/// The capture and failure routing of the calling thread, for a thread it is about to start.
std::shared_ptr<test_context> current_test_context() noexcept;

/// Makes `context` the calling thread's routing for the scope's lifetime.
class adopted_context {
 public:
  explicit adopted_context(std::shared_ptr<test_context> context) noexcept;
  ~adopted_context();
  adopted_context(const adopted_context&) = delete;
  adopted_context& operator=(const adopted_context&) = delete;

 private:
  std::shared_ptr<test_context> adopted_;  // kept alive while the thread works for it
  test_context* previous_ = nullptr;
};

/// Reports a failure that escaped a helper thread and counts it against the owning test.
void report_helper_failure(std::exception_ptr failure) noexcept;

}  // namespace impl

/// Starts a thread that belongs to the calling test: what it prints is captured with the test's
/// output, and a failure on it fails the test.
template <class F, class... Args>
std::thread spawn_thread(F&& function, Args&&... args) {
  return std::thread(
      [context = impl::current_test_context(),
       task = std::bind_front(std::forward<F>(function), std::forward<Args>(args)...)]() mutable {
        impl::adopted_context scope(std::move(context));
        try {
          std::invoke(task);
        } catch (...) {
          impl::report_helper_failure(std::current_exception());
        }
      });
}

}  // namespace harness
