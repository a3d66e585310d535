/*
 * Turns an exception that escaped from a helper thread or a fixture's destructor into a failure
 * report. Both entry points hand the exception, with a phrase for where it came from, to
 * report_escaped_failure, which rethrows it to find its kind. The failure counts against the test
 * whose context the calling thread holds. Everything here is noexcept, so an exception thrown
 * while reporting would end the process.
 */
#include <exception>

#include "capture/signals.hpp"
#include "capture/test_state.hpp"
#include "failure/failure.hpp"
#include "harness/fixture.hpp"
#include "harness/thread.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

/// Reports a failure that escaped from `source` ("on a helper thread") and counts it against the
/// test.
void report_escaped_failure(std::exception_ptr failure, std::string_view source) noexcept {
  test_context* context = thread_test_context();
  // Without a test to blame, the report is still written, under "<unnamed>", but counts against
  // none.
  const auto report = [&](const source_location& where, std::string_view message,
                          const std::vector<std::string>* backtrace,
                          const std::vector<std::string>* lines) {
    if (context != nullptr && context->test != nullptr) {
      report_test_failure(*context, failure_kind::check, message, where, backtrace, lines);
    } else {
      write_failure_report(failure_report("<unnamed>", platform::current_thread_id(), where,
                                          message, backtrace, lines));
    }
  };
  try {
    // Classification works on the exception being handled, hence the rethrow; `failure` must not
    // be null, as rethrowing a null pointer is undefined.
    std::rethrow_exception(failure);
  } catch (...) {
    const caught_exception caught = classify_caught_exception();
    if (caught.is(signal_kind::failed_check)) {
      // Reported and noted when it was raised.
      if (context != nullptr) {
        context->stopped(caught.as<test_failure>().id);
      }
    } else if (caught.is(signal_kind::skip)) {
      // Only the test's body can skip, so a skip from here becomes a failure of the test.
      report(source_location::current(),
             "harness::skip " + std::string(source) + " does not skip a test", nullptr, nullptr);
    } else if (caught.is(signal_kind::print_failure)) {
      // This exception carries its own place, backtrace and context, so the report points to the
      // failed print and not to this handler.
      const auto& failed = caught.as<print_failure>();
      report(failed.where, print_failure_message(failed), &failed.backtrace, &failed.context);
    } else if (caught.standard != nullptr) {
      report(source_location::current(),
             "uncaught exception " + std::string(source) + ": " + caught.standard->what(), nullptr,
             nullptr);
    } else {
      report(source_location::current(), "uncaught exception " + std::string(source), nullptr,
             nullptr);
    }
  }
}

}  // namespace

void report_helper_failure(std::exception_ptr failure) noexcept {
  report_escaped_failure(std::move(failure), "on a helper thread");
}

// The phrase completes each message, as in "harness::skip in a fixture's destructor does not skip
// a test".
void report_teardown_failure(std::exception_ptr failure) noexcept {
  report_escaped_failure(std::move(failure), "in a fixture's destructor");
}

}  // namespace harness::impl
