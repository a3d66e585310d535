// Describing exceptions, and the checks on exceptions of harness/exceptions.hpp.
#include <cstdlib>
#include <exception>
#include <memory>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "capture/signals.hpp"
#include "failure/exception_text.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "harness/exceptions.hpp"

namespace harness::impl {

std::string type_name(const std::type_info& type) {
#if __has_include(<cxxabi.h>)
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  if (status == 0 && plain != nullptr) {
    return plain.get();
  }
#endif
  return type.name();
}

std::string current_exception_text() {
  std::string type = "unknown type";
#if __has_include(<cxxabi.h>)
  if (const std::type_info* current = abi::__cxa_current_exception_type()) {
    type = type_name(*current);
  }
#endif
  try {
    throw;
  } catch (const std::exception& error) {
    return type + ": " + error.what();
  } catch (...) {
    return type;
  }
}

void rethrow_harness_signal() {
  if (classify_caught_exception().signal != nullptr) {
    throw;
  }
  // Not ours: the caller's check decides.
}

namespace {

std::string failure_head(exception_check check, const std::type_info* expected,
                         std::string_view message) {
  std::string text;
  if (!message.empty()) {
    text.append(message);
    text += '\n';
  }
  if (check == exception_check::nothrow) {
    return text + "check_nothrow failed: ";
  }
  if (expected != nullptr) {
    return text + "check_throws<" + type_name(*expected) + "> failed: ";
  }
  return text + "check_throws failed: ";
}

}  // namespace

[[noreturn]] void raise_no_exception(const std::type_info* expected, std::string_view message,
                                     source_location where) {
  raise_failure(
      failure_head(exception_check::throws, expected, message) + "no exception was thrown", where);
}

[[noreturn]] void raise_wrong_exception(exception_check check, const std::type_info* expected,
                                        std::string_view message, source_location where) {
  raise_failure(failure_head(check, expected, message) + "got an exception of type " +
                    current_exception_text(),
                where);
}

}  // namespace harness::impl
