#pragma once

#include "harness/language.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "harness/print.hpp"
#include "harness/source_location.hpp"

namespace harness {

namespace impl {

/// Stops the calling test thread with `message`: the harness reports it with `where`.
[[noreturn]] void raise_failure(std::string message, source_location where);

/// The same for a borrowed message, out of line so that a check compiles to a test and a call.
[[noreturn]] void raise_failure_message(std::string_view message, source_location where);

/// Records a failure on the calling thread's test, which goes on and ends failed: the report is
/// written at once. Returns false, for `expect` to hand on.
bool record_failure(std::string_view message, source_location where);

/// The failure of a check or expect written without a message.
[[noreturn]] void raise_false_condition(source_location where);
bool record_false_condition(source_location where);

/// Stops the calling test thread, which is then reported as ignored for `reason`.
[[noreturn]] void raise_skip(std::string reason);

/// What `if` accepts as its condition: bool, a number, a pointer, a type with an `explicit
/// operator bool` such as `std::optional`. Taken by const reference, so that a bit-field binds.
template <class C>
using if_contextually_bool = std::enable_if_t<std::is_constructible_v<bool, const C&>, int>;

/// A callable that makes a message, for the overloads that build it only on failure.
template <class F>
using if_message_maker = std::enable_if_t<std::is_invocable_r_v<std::string, F>, int>;

/// The detailed rendering of an error value. Customise it for your own error type by declaring
/// `std::string describe(const your_error&)` in the error type's namespace.
template <class E>
std::string render_error(const E& error) {
  if constexpr (describable<E>) {
    return print_text(std::string(describe(error)));
  } else if constexpr (detected<what_as_string_t, E>) {
    return print_text(std::string(error.what()));
  } else if constexpr (detected<message_as_string_t, E>) {
    return print_text(std::string(error.message()));
  } else if constexpr (streamable<E>) {
    return print_streamed(&write_streamed<E>, __builtin_addressof(error));
  } else {
    return "(an error value that cannot be displayed)";
  }
}

}  // namespace impl

/// The message that `unwrap` prefixes to the error's rendering.
inline constexpr std::string_view unexpected_error_message = "unexpected error: ";

// The condition of `check` and `expect` is anything `if` accepts (`if_contextually_bool`).

/// Fails the test with `message` unless `condition` holds: the test stops here.
template <class C, impl::if_contextually_bool<C> = 0>
void check(const C& condition, std::string_view message,
           source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!static_cast<bool>(condition))) {
    impl::raise_failure_message(message, where);
  }
}

/// Fails the test unless `condition` holds; the message says that the condition at the report's
/// location is false.
template <class C, impl::if_contextually_bool<C> = 0>
void check(const C& condition, source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!static_cast<bool>(condition))) {
    impl::raise_false_condition(where);
  }
}

/// Fails the test with the text `make_message()` unless `condition` holds; the text is built only
/// on failure.
template <class C, class MakeMessage, impl::if_contextually_bool<C> = 0,
          impl::if_message_maker<MakeMessage> = 0>
void check(const C& condition, MakeMessage&& make_message,
           source_location where = source_location::current()) {
  if (!static_cast<bool>(condition)) {
    impl::raise_failure(std::forward<MakeMessage>(make_message)(), where);
  }
}

/// Fails the test with `message` unless `condition` holds, and lets it go on: the failure report
/// goes into the test's output at once, and the test ends failed with every such report. Returns
/// `condition`.
template <class C, impl::if_contextually_bool<C> = 0>
bool expect(const C& condition, std::string_view message,
            source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!static_cast<bool>(condition))) {
    return impl::record_failure(message, where);
  }
  return true;
}

/// Records a failure with the text `make_message()` unless `condition` holds; the text is built
/// only on failure.
template <class C, class MakeMessage, impl::if_contextually_bool<C> = 0,
          impl::if_message_maker<MakeMessage> = 0>
bool expect(const C& condition, MakeMessage&& make_message,
            source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!static_cast<bool>(condition))) {
    return impl::record_failure(std::forward<MakeMessage>(make_message)(), where);
  }
  return true;
}

/// `expect` without a message: the message says that the condition is false.
template <class C, impl::if_contextually_bool<C> = 0>
bool expect(const C& condition, source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!static_cast<bool>(condition))) {
    return impl::record_false_condition(where);
  }
  return true;
}

/// Fails the test unconditionally.
[[noreturn]] inline void fail(std::string_view message,
                              source_location where = source_location::current()) {
  impl::raise_failure_message(message, where);
}

/// Ends the test as ignored, with `reason` as its ignore message: for a test that finds at run time
/// that it cannot run here (a missing tool, a privilege it lacks). Unlike a silent return, the
/// report says so.
[[noreturn]] inline void skip(std::string_view reason) {
  impl::raise_skip(std::string(reason));
}

/// The value of an expected-like result (`has_value()`, `error()`, `operator*`), or a test failure
/// with `unexpected_error_message` and the error's detailed rendering.
template <class Result>
decltype(auto) unwrap(Result&& result, source_location where = source_location::current()) {
  if (!result.has_value()) {
    impl::raise_failure(std::string(unexpected_error_message) + impl::render_error(result.error()),
                        where);
  }
  using value_type = typename impl::remove_cvref_t<Result>::value_type;
  if constexpr (std::is_void_v<value_type>) {
    return;
  } else if constexpr (std::is_lvalue_reference_v<Result>) {
    return *result;
  } else {
    return value_type(*std::move(result));
  }
}

}  // namespace harness
