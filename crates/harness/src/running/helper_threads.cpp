/*
 * Turns an exception that escaped a helper thread or a fixture's destructor into a failure of the
 * running test. Both entry points pass it, with a phrase for its place, to one routine that
 * rethrows it to learn its type, then reports and records it on the thread's context.
 */
#include <exception>

#include "capture/context.hpp"
#include "failure/failure.hpp"
#include "harness/fixture.hpp"
#include "harness/thread.hpp"

namespace harness::impl {

namespace {

/// Reports a failure that escaped from `source` ("on a helper thread") and counts it against the
/// test.
void report_escaped_failure(std::exception_ptr failure, std::string_view source) noexcept {
  test_context* context = thread_test_context();
  // Without a context or test, the report is still written, under a placeholder name.
  const std::string_view owner = context != nullptr && context->test != nullptr
                                     ? context->test->name
                                     : std::string_view("<unnamed>");
  const auto id = platform::current_thread_id();
  const auto report = [&](const source_location& where, std::string_view message,
                          const std::vector<std::string>* backtrace,
                          const std::vector<std::string>* lines) {
    write_failure_report(failure_report(owner, id, where, message, backtrace, lines));
    if (context != nullptr) {
      context->record_failure(message, failure_kind::check);
    }
  };
  // The std::exception handler must follow the specific ones, or it would take any type derived
  // from it.
  try {
    std::rethrow_exception(failure);
  } catch (const test_failure& f) {
    // Reported and recorded when it was raised.
    if (context != nullptr) {
      context->stopped(f.id);
    }
  } catch (const test_skipped&) {
    // A skip here is recorded as a failed check, for example "harness::skip on a helper thread
    // does not skip a test"; the location is this line, not the place of the throw.
    report(source_location::current(),
           "harness::skip " + std::string(source) + " does not skip a test", nullptr, nullptr);
  } catch (const print_failure& failed) {
    const test_failure f = failure_of(failed);
    report(f.where, f.message, &f.backtrace, &failed.context);
  } catch (const std::exception& e) {
    report(source_location::current(),
           "uncaught exception " + std::string(source) + ": " + e.what(), nullptr, nullptr);
  } catch (...) {
    report(source_location::current(), "uncaught exception " + std::string(source), nullptr,
           nullptr);
  }
}

}  // namespace

void report_helper_failure(std::exception_ptr failure) noexcept {
  report_escaped_failure(std::move(failure), "on a helper thread");
}

void report_teardown_failure(std::exception_ptr failure) noexcept {
  report_escaped_failure(std::move(failure), "in a fixture's destructor");
}

}  // namespace harness::impl
