/*
 * Turns operating system errors into text: a readable form with the code in parentheses, and a
 * debug form with the message quoted. A `harness_error` without a system code gives its message
 * alone.
 */
#include "text/os_error.hpp"

#include "harness/check.hpp"

namespace harness::impl::text {

std::string describe(const platform::os_error& error) {
  return error.message + " (os error " + std::to_string(error.code) + ")";
}

std::string describe(const harness_error& error) {
  return error.os_code ? describe(platform::os_error{*error.os_code, error.message})
                       : error.message;
}

std::string debug_form(const platform::os_error& error) {
  return "io_error { code: " + std::to_string(error.code) +
         ", message: " + harness::quoted(error.message) + " }";
}

}  // namespace harness::impl::text
