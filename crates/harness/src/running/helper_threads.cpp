#include <exception>

#include "capture/context.hpp"
#include "failure/failure.hpp"
#include "harness/thread.hpp"

namespace harness::impl {

void report_helper_failure(std::exception_ptr failure) noexcept {
  test_context* context = thread_test_context();
  const std::string_view owner = context != nullptr && context->test != nullptr
                                     ? context->test->name
                                     : std::string_view("<unnamed>");
  const auto id = platform::current_thread_id();
  try {
    std::rethrow_exception(failure);
  } catch (const test_failure& f) {
    write_failure_report(failure_report(owner, id, f.where, f.message, &f.backtrace));
  } catch (const print_failure& failed) {
    const test_failure f = failure_of(failed);
    write_failure_report(failure_report(owner, id, f.where, f.message, &f.backtrace));
  } catch (const std::exception& e) {
    write_failure_report(
        failure_report(owner, id, source_location::current(),
                       std::string("uncaught exception on a helper thread: ") + e.what(), nullptr));
  } catch (...) {
    write_failure_report(failure_report(owner, id, source_location::current(),
                                        "uncaught exception on a helper thread", nullptr));
  }
  if (context != nullptr) {
    std::lock_guard lock(context->mutex);
    context->helper_failed = true;
  }
}

}  // namespace harness::impl
