#include "failure/crash.hpp"

#include <atomic>
#include <charconv>
#include <exception>
#include <string_view>
#include <utility>

#include "capture/context.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

// The crash hooks are process-wide by nature; this is what they need to find the run.
crash_completion* active_completion = nullptr;
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> crash_handled{false};

// Runs inside a signal handler: the console path allocates nothing and calls only write(2).
void write_crash_report(const char* description) noexcept {
  if (crash_handled.exchange(true)) {
    return;
  }
  test_context* context = thread_test_context();
  if (context == nullptr || context->test == nullptr) {
    return;
  }
  // The crashing thread may hold the lock; then the buffer is read as it stands.
  const bool locked = context->mutex.try_lock();
  const std::string_view output = context->output;
  bool completed = false;
  if (active_completion != nullptr && *active_completion) {
    // A machine-readable report carries the output inside the document it completes. Building it
    // allocates, which a crash inside the allocator would not survive: best effort.
    const std::string completion = (*active_completion)(*context->test, std::string(output));
    completed = !completion.empty();
    (void)platform::write_all(platform::stream::standard_output, completion);
  }
  if (!completed && context->capturing) {
    (void)platform::write_all(platform::stream::standard_output, output);
  }
  if (locked) {
    context->mutex.unlock();
  }
  char thread_id[24];
  const auto converted =
      std::to_chars(thread_id, thread_id + sizeof thread_id, platform::current_thread_id());
  const std::string_view pieces[] = {
      "\nthread '",  context->test->name,
      "' (",         {thread_id, static_cast<std::size_t>(converted.ptr - thread_id)},
      ") crashed: ", description,
      "\n"};
  for (const std::string_view piece : pieces) {
    (void)platform::write_all(platform::stream::standard_error, piece);
  }
}

void on_fatal_signal(const char* description) noexcept {
  write_crash_report(description);
}

[[noreturn]] void on_terminate() noexcept {
  std::string description = "terminate called";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      description += " after throwing an exception: ";
      description += error.what();
    } catch (...) {
      description += " after throwing an exception of unknown type";
    }
  }
  write_crash_report(description.c_str());
  platform::set_crash_callback(nullptr);
  std::abort();
}

}  // namespace

crash_guard::crash_guard(crash_completion completion) : completion_(std::move(completion)) {
  active_completion = &completion_;
  crash_handled.store(false);
  platform::set_crash_callback(on_fatal_signal);
  previous_terminate = std::set_terminate(on_terminate);
}

crash_guard::~crash_guard() {
  std::set_terminate(previous_terminate);
  platform::set_crash_callback(nullptr);
  active_completion = nullptr;
}

}  // namespace harness::impl
