#include "failure/crash.hpp"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

#include "capture/signals.hpp"
#include "capture/test_state.hpp"
#include "events/outcome_rules.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace harness::impl {

namespace {

// The crash hooks are process-wide by nature; this is what they need to find the run.
std::atomic<const crash_listener*> active_listener{nullptr};
std::terminate_handler previous_terminate = nullptr;
std::atomic<bool> end_handled{false};

constexpr std::string_view no_test_crash_cause =
    "the process crashed on a thread of no test while this test ran";
constexpr std::string_view exit_cause = "the test ended the process (exit or quick_exit)";
constexpr std::string_view no_test_exit_cause =
    "a thread of no test ended the process (exit or quick_exit) while this test ran";

void write_error(std::string_view text) noexcept {
  (void)platform::write_now(stderr, text);
}

/// Tells the listener that the run ends here, with the calling thread's test and what it printed.
/// Runs inside a signal handler or an exit handler: allocates nothing.
void tell_listener(test_context* context, std::string_view cause) noexcept {
  const crash_listener* listener = active_listener.load();
  if (listener == nullptr || !*listener) {
    return;
  }
  test_crashed crashed{.cause = cause};
  // The ending thread may hold the lock; then the buffer is read as it stands.
  bool locked = false;
  if (context != nullptr && context->test != nullptr) {
    crashed.test = context->test;
    locked = context->mutex.try_lock();
    crashed.output = context->output.view();
  }
  try {
    (*listener)(crashed);
  } catch (...) {
    // Best effort: the process is going down either way.
  }
  if (locked) {
    context->mutex.unlock();
  }
}

// "thread 'NAME' (ID) crashed: WHY" on standard error, written with write(2) alone.
void write_crash_report(const char* description) noexcept {
  if (end_handled.exchange(true)) {
    return;
  }
  test_context* context = thread_test_context();
  const bool of_test = context != nullptr && context->test != nullptr;
  tell_listener(context, of_test ? std::string_view{} : no_test_crash_cause);
  char thread_id[24];
  const auto converted =
      std::to_chars(thread_id, thread_id + sizeof thread_id, platform::current_thread_id());
  const std::string_view pieces[] = {
      "\nthread '",  of_test ? context->test->name : std::string_view("<no test>"),
      "' (",         {thread_id, static_cast<std::size_t>(converted.ptr - thread_id)},
      ") crashed: ", description,
      "\n"};
  for (const std::string_view piece : pieces) {
    write_error(piece);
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
    } catch (...) {
      const caught_exception caught = classify_caught_exception();
      if (caught.standard != nullptr) {
        description += " after throwing an exception: ";
        description += caught.standard->what();
      } else if (caught.is(signal_kind::failed_check)) {
        // Its report is in the test's output already.
        description +=
            " after a failed check was thrown through a function that may not throw (a "
            "destructor?): ";
        description += caught.as<test_failure>().message;
      } else {
        description += " after throwing an exception of unknown type";
      }
    }
  }
  write_crash_report(description.c_str());
  platform::set_crash_callback(nullptr);
  std::abort();
}

/// exit() or quick_exit() while a run is active, called by a test or a thread of its: the run did
/// not end, and the exit status, which no handler is told, must not pass it. The reports are
/// finished with the test failed, and the process ends failed.
void on_exit_during_run() noexcept {
  const crash_listener* listener = active_listener.load();
  if (listener == nullptr || !*listener || end_handled.exchange(true)) {
    return;
  }
  platform::arm_watchdog(0, failure_exit_status);
  test_context* context = thread_test_context();
  const bool of_test = context != nullptr && context->test != nullptr;
  tell_listener(context, of_test ? exit_cause : no_test_exit_cause);
  if (of_test) {
    write_error("\nerror: test ");
    write_error(context->test->name);
    write_error(" ended the process during the run (exit or quick_exit)\n");
  } else {
    write_error(
        "\nerror: a thread of no test ended the process during the run (exit or "
        "quick_exit)\n");
  }
  platform::exit_now(failure_exit_status);
}

}  // namespace

void register_exit_handlers() {
  // Once per process: handlers cannot be unregistered, and they do nothing without a run.
  static const bool registered = [] {
    std::atexit(on_exit_during_run);
#if !defined(_WIN32) || defined(_UCRT)
    // The older Windows runtime (msvcrt) has no quick_exit at all.
    std::at_quick_exit(on_exit_during_run);
#endif
    return true;
  }();
  (void)registered;
}

crash_guard::crash_guard(crash_listener listener) : listener_(std::move(listener)) {
  platform::start_watchdog();
  register_exit_handlers();
  end_handled.store(false);
  active_listener.store(&listener_);
  platform::set_crash_callback(on_fatal_signal);
  previous_terminate = std::set_terminate(on_terminate);
}

crash_guard::~crash_guard() {
  std::set_terminate(previous_terminate);
  platform::set_crash_callback(nullptr);
  active_listener.store(nullptr);
}

}  // namespace harness::impl
