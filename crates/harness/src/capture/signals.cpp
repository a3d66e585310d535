/*
 * Words the message of a failed print, and sorts a caught exception by rethrowing it.
 */
#include "capture/signals.hpp"

#include "platform/os_error_text.hpp"

namespace harness::impl {

std::string print_failure_message(const print_failure& failed) {
  return std::string("failed printing to ") + failed.stream_name + ": " +
         platform::describe(failed.error);
}

caught_exception classify_caught_exception() noexcept {
  try {
    // With no exception being handled, this calls std::terminate.
    throw;
  } catch (const harness_signal& signal) {
    // The rethrow reuses the same object, which the caller's handler keeps alive after this one
    // ends.
    return {.signal = &signal, .standard = nullptr};
  } catch (const std::exception& error) {
    return {.signal = nullptr, .standard = &error};
  } catch (...) {
    return {};
  }
}

}  // namespace harness::impl
