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
  // __cxa_demangle returns a buffer from malloc, so it has to be released with free, not delete.
  const std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // A name that cannot be demangled falls through to the raw type.name() below.
  if (status == 0 && plain != nullptr) {
    return plain.get();
  }
#endif
  return type.name();
}

std::string current_exception_text() {
  std::string type = "unknown type";
#if __has_include(<cxxabi.h>)
  // Asks the runtime because catch (...) gives no type. This is the thrown type itself, so a
  // std::runtime_error caught below as std::exception still keeps its own name.
  if (const std::type_info* current = abi::__cxa_current_exception_type()) {
    type = type_name(*current);
  }
#endif
  // The bare throw raises the exception being handled again so that it can be sorted by type. With
  // none being handled it would call std::terminate.
  try {
    throw;
  } catch (const std::exception& error) {
    return type + ": " + error.what();
  } catch (...) {
    return type;
  }
}

// Must run inside a catch block. It lets the harness's own signals pass through a check on
// exceptions, which would otherwise take them for the tested code's; for any other exception it
// returns normally.
void rethrow_harness_signal() {
  if (classify_caught_exception().signal != nullptr) {
    throw;
  }
  // Not ours: the caller's check decides.
}

namespace {

/// The caller's message on a line of its own, then what the check says; `kind` is "check" or
/// "expect".
std::string failure_head(std::string_view kind, exception_check check,
                         const std::type_info* expected, std::string_view message) {
  std::string text;
  if (!message.empty()) {
    text.append(message);
    text += '\n';
  }
  text.append(kind);
  // Tested first, so a nothrow check never names an expected type.
  if (check == exception_check::nothrow) {
    return text + "_nothrow failed: ";
  }
  // With kind "check", std::runtime_error expected and message "disk", the result is "disk", a
  // line break, then "check_throws<std::runtime_error> failed: ".
  if (expected != nullptr) {
    return text + "_throws<" + type_name(*expected) + "> failed: ";
  }
  return text + "_throws failed: ";
}

constexpr std::string_view no_exception = "no exception was thrown";
constexpr std::string_view wrong_exception = "got an exception of type ";

}  // namespace

[[noreturn]] void raise_no_exception(const std::type_info* expected, std::string_view message,
                                     source_location where) {
  raise_failure(
      failure_head("check", exception_check::throws, expected, message).append(no_exception),
      where);
}

[[noreturn]] void raise_wrong_exception(exception_check check, const std::type_info* expected,
                                        std::string_view message, source_location where) {
  // current_exception_text reads the exception being handled, so the caller must still be in its
  // catch block.
  raise_failure(failure_head("check", check, expected, message).append(wrong_exception) +
                    current_exception_text(),
                where);
}

bool record_no_exception(const std::type_info* expected, std::string_view message,
                         source_location where) {
  // Gives back record_failure's false and lets the test go on, unlike the raise variant, which
  // throws.
  return record_failure(
      failure_head("expect", exception_check::throws, expected, message).append(no_exception),
      where);
}

bool record_wrong_exception(exception_check check, const std::type_info* expected,
                            std::string_view message, source_location where) {
  return record_failure(failure_head("expect", check, expected, message).append(wrong_exception) +
                            current_exception_text(),
                        where);
}

}  // namespace harness::impl
