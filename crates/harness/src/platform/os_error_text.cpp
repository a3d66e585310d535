/*
 * Turns error values into printable text, with the harness_error overload reusing the os_error one
 * so that both word the code alike.
 */
#include "platform/os_error_text.hpp"

#include "harness/check.hpp"

namespace harness::impl::platform {

std::string describe(const os_error& error) {
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

std::string describe(const harness_error& error) {
  // Tests whether a code is present, not its value.
  return error.os_code ? describe(os_error{*error.os_code, error.message}) : error.message;
}

std::string debug_form(const os_error& error) {
  return "io_error { code: " + std::to_string(error.code) +
         ", message: " + harness::quoted(error.message) + " }";
}

}  // namespace harness::impl::platform
