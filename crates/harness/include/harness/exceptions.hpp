#pragma once

#include "harness/language.hpp"

#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "harness/source_location.hpp"
#include "harness/traits.hpp"

// Checks on the exceptions a callable throws. The harness's own failures (a failed check inside
// the callable, a skip) always pass through them: they are never caught as the expected type.
namespace harness {

namespace impl {

/// Called inside a `catch (...)`: rethrows the exception when it is the harness's own.
void rethrow_harness_signal();

enum class exception_check : unsigned char { throws, nothrow };

/// The failure of `check_throws` whose callable returned: `expected` is the type asked for, or
/// nullptr for any exception.
[[noreturn]] void raise_no_exception(const std::type_info* expected, std::string_view message,
                                     source_location where);

/// The failure of a check on exceptions that got the wrong one; called inside the `catch`, so that
/// the exception being handled is described.
[[noreturn]] void raise_wrong_exception(exception_check check, const std::type_info* expected,
                                        std::string_view message, source_location where);

/// The same two failures recorded for `expect_throws` and `expect_nothrow`: the test goes on.
/// They return false.
bool record_no_exception(const std::type_info* expected, std::string_view message,
                         source_location where);
bool record_wrong_exception(exception_check check, const std::type_info* expected,
                            std::string_view message, source_location where);

}  // namespace impl

/// Calls `callable` and stops the test unless it throws an `E` (or a type derived from it),
/// which it returns for further checks. With no type given, any exception will do and nothing is
/// returned. The failure names the exception that came instead, with its `what()`, or says that
/// none was thrown.
template <class E = void, class F>
std::conditional_t<std::is_void_v<E>, void, impl::remove_cvref_t<E>> check_throws(
    F&& callable, std::string_view message = {},
    source_location where = source_location::current()) {
  if constexpr (std::is_void_v<E>) {
    try {
      std::forward<F>(callable)();
    } catch (...) {
      impl::rethrow_harness_signal();
      return;
    }
    impl::raise_no_exception(nullptr, message, where);
  } else {
    try {
      std::forward<F>(callable)();
    } catch (const impl::remove_cvref_t<E>& caught) {
      return caught;
    } catch (...) {
      impl::rethrow_harness_signal();
      impl::raise_wrong_exception(impl::exception_check::throws, &typeid(impl::remove_cvref_t<E>),
                                  message, where);
    }
    impl::raise_no_exception(&typeid(impl::remove_cvref_t<E>), message, where);
  }
}

/// Calls `callable` and returns what it returns; stops the test if it throws, naming the
/// exception and its `what()`.
template <class F>
decltype(auto) check_nothrow(F&& callable, std::string_view message = {},
                             source_location where = source_location::current()) {
  try {
    return std::forward<F>(callable)();
  } catch (...) {
    impl::rethrow_harness_signal();
    impl::raise_wrong_exception(impl::exception_check::nothrow, nullptr, message, where);
  }
}

/// `check_throws` that records the failure and lets the test go on. Returns the caught `E` (or a
/// copy of the part of it that is an `E`), or nothing when the callable threw no exception or
/// another one; with no type given, whether any exception came.
template <class E = void, class F>
std::conditional_t<std::is_void_v<E>, bool, std::optional<impl::remove_cvref_t<E>>> expect_throws(
    F&& callable, std::string_view message = {},
    source_location where = source_location::current()) {
  if constexpr (std::is_void_v<E>) {
    try {
      std::forward<F>(callable)();
    } catch (...) {
      impl::rethrow_harness_signal();
      return true;
    }
    return impl::record_no_exception(nullptr, message, where);
  } else {
    try {
      std::forward<F>(callable)();
    } catch (const impl::remove_cvref_t<E>& caught) {
      return caught;
    } catch (...) {
      impl::rethrow_harness_signal();
      impl::record_wrong_exception(impl::exception_check::throws, &typeid(impl::remove_cvref_t<E>),
                                   message, where);
      return std::nullopt;
    }
    impl::record_no_exception(&typeid(impl::remove_cvref_t<E>), message, where);
    return std::nullopt;
  }
}

/// `check_nothrow` that records the failure and lets the test go on; returns whether the callable
/// returned without an exception. What it returns is dropped: `check_nothrow` hands it on.
template <class F>
bool expect_nothrow(F&& callable, std::string_view message = {},
                    source_location where = source_location::current()) {
  try {
    std::forward<F>(callable)();
  } catch (...) {
    impl::rethrow_harness_signal();
    return impl::record_wrong_exception(impl::exception_check::nothrow, nullptr, message, where);
  }
  return true;
}

}  // namespace harness
