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
const crash_listener* active_listener = nullptr;
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> crash_handled{false};

// Runs inside a signal handler. The listener decides what it allocates (the console formats
// nothing); the line on standard error is written with write(2) alone.
void write_crash_report(const char* description) noexcept {
  if (crash_handled.exchange(true)) {
    return;
  }
  test_context* context = thread_test_context();
  if (context == nullptr || context->test == nullptr) {
    return;
  }
  if (active_listener != nullptr && *active_listener) {
    // The crashing thread may hold the lock; then the buffer is read as it stands.
    const bool locked = context->mutex.try_lock();
    try {
      (*active_listener)(test_crashed{.test = context->test, .output = context->output});
    } catch (...) {
      // Best effort: the process is going down either way.
    }
    if (locked) {
      context->mutex.unlock();
    }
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
    } catch (const test_failure& failure) {
      // Its report is in the test's output already.
      description +=
          " after a failed check was thrown through a function that may not throw (a "
          "destructor?): ";
      description += failure.message;
    } catch (...) {
      description += " after throwing an exception of unknown type";
    }
  }
  write_crash_report(description.c_str());
  platform::set_crash_callback(nullptr);
  std::abort();
}

}  // namespace

crash_guard::crash_guard(crash_listener listener) : listener_(std::move(listener)) {
  active_listener = &listener_;
  crash_handled.store(false);
  platform::set_crash_callback(on_fatal_signal);
  previous_terminate = std::set_terminate(on_terminate);
}

crash_guard::~crash_guard() {
  std::set_terminate(previous_terminate);
  platform::set_crash_callback(nullptr);
  active_listener = nullptr;
}

}  // namespace harness::impl
