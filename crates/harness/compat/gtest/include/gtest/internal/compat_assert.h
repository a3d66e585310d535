#pragma once

// GoogleTest's assertions on the harness's checks: an EXPECT_ records the failure and the test goes
// on, an ASSERT_ stops the test (by the harness's failure exception, so also from inside a helper
// function, where GoogleTest would only return from that function).
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "gtest/internal/compat_message.h"
#include "harness/check.hpp"
#include "harness/compare.hpp"
#include "harness/exceptions.hpp"
#include "harness/near.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

namespace testing::internal {

enum class failure_kind : unsigned char {
  none,
  comparison,
  near,
  text,
  no_exception,
  wrong_exception,
  skip
};

/// What an assertion found; empty when it held. Its failure parts are filled only on failure.
struct outcome {
  failure_kind kind = failure_kind::none;
  ::harness::impl::relation op{};
  ::harness::impl::comparison_text compared{};
  ::harness::impl::near_case near{};
  std::string text{};
  const std::type_info* expected = nullptr;
  std::exception_ptr caught{};
  ::harness::impl::exception_check exception_check{};

  explicit operator bool() const { return kind == failure_kind::none; }
};

/// A failed outcome of `kind`, whose other parts the caller fills (C++17 has no designated
/// initialisers).
inline outcome failed(failure_kind kind) {
  outcome found;
  found.kind = kind;
  return found;
}

inline outcome text_failure(std::string text) {
  outcome found = failed(failure_kind::text);
  found.text = std::move(text);
  return found;
}

/// A failed comparison `left Op right`, with both values as the report shows them.
template <::harness::impl::relation Op, class A, class B>
outcome comparison_failure(const A& left, const B& right) {
  outcome found = failed(failure_kind::comparison);
  found.op = Op;
  found.compared = ::harness::impl::describe_comparison(left, right);
  return found;
}

/// Two C strings under EXPECT_EQ and its kin compare as pointers, as in GoogleTest; the _STR forms
/// compare their text.
template <::harness::impl::relation Op, class A, class B>
outcome compare(const A& left, const B& right) {
  bool held = false;
  if constexpr (::harness::impl::c_text<A> && ::harness::impl::c_text<B>) {
    held = ::harness::impl::apply_relation<Op>(static_cast<const void*>(left),
                                               static_cast<const void*>(right));
  } else {
    held = ::harness::impl::holds<Op>(left, right);
  }
  if (held) {
    return {};
  }
  return comparison_failure<Op>(left, right);
}

template <::harness::impl::relation Op>
outcome compare_text(const char* left, const char* right) {
  if (::harness::impl::holds<Op>(left, right)) {
    return {};
  }
  return comparison_failure<Op>(left, right);
}

inline outcome condition(bool held, const char* macro, const char* expression) {
  if (held) {
    return {};
  }
  return text_failure(std::string(macro) + "(" + expression + ") failed: the condition is false");
}

inline outcome near(double left, double right, double tolerance) {
  if (::harness::impl::near_absolute(left, right, tolerance)) {
    return {};
  }
  outcome found = failed(failure_kind::near);
  found.near = {::harness::impl::nearness::absolute, left, right, tolerance};
  return found;
}

/// FLOAT_EQ and DOUBLE_EQ: at most 4 units in the last place apart, as GoogleTest counts them.
inline constexpr std::uint64_t equal_ulps = 4;

template <class F>
outcome floating_equal(F left, F right) {
  if (::harness::impl::ulps_between(left, right) <= equal_ulps) {
    return {};
  }
  outcome found = failed(failure_kind::near);
  found.near = {::harness::impl::nearness::ulps, static_cast<double>(left),
                static_cast<double>(right), static_cast<double>(equal_ulps),
                sizeof(F) == sizeof(float)};
  return found;
}

inline outcome skipped() {
  return failed(failure_kind::skip);
}

/// Runs `statement`: any exception, or one of type E (void: any), is what the assertion wants.
template <class E, class Statement>
outcome throws(Statement&& statement) {
  const std::type_info* expected = nullptr;
  if constexpr (!std::is_void_v<E>) {
    expected = &typeid(E);
  }
  try {
    std::forward<Statement>(statement)();
  } catch (...) {
    ::harness::impl::rethrow_harness_signal();
    if constexpr (std::is_void_v<E>) {
      return {};
    } else {
      try {
        throw;
      } catch (const E&) {
        return {};
      } catch (...) {
        outcome found = failed(failure_kind::wrong_exception);
        found.expected = expected;
        found.caught = std::current_exception();
        found.exception_check = ::harness::impl::exception_check::throws;
        return found;
      }
    }
  }
  outcome found = failed(failure_kind::no_exception);
  found.expected = expected;
  return found;
}

template <class Statement>
outcome no_throw(Statement&& statement) {
  try {
    std::forward<Statement>(statement)();
  } catch (...) {
    ::harness::impl::rethrow_harness_signal();
    outcome found = failed(failure_kind::wrong_exception);
    found.caught = std::current_exception();
    found.exception_check = ::harness::impl::exception_check::nothrow;
    return found;
  }
  return {};
}

/// Hands a failed outcome with the streamed message to the harness: `fatal` stops the test.
inline void report(const outcome& found, bool fatal, const std::string& message,
                   ::harness::source_location where) {
  namespace impl = ::harness::impl;
  switch (found.kind) {
    case failure_kind::none:
      return;
    case failure_kind::comparison:
      if (fatal) {
        impl::raise_comparison(found.op, found.compared, message, where);
      }
      impl::record_comparison(found.op, found.compared, message, where);
      return;
    case failure_kind::near:
      if (fatal) {
        impl::raise_near(found.near, message, where);
      }
      impl::record_near(found.near, message, where);
      return;
    case failure_kind::text: {
      const std::string text = message.empty() ? found.text : message + "\n" + found.text;
      if (fatal) {
        impl::raise_failure(text, where);
      }
      impl::record_failure(text, where);
      return;
    }
    case failure_kind::no_exception:
      if (fatal) {
        impl::raise_no_exception(found.expected, message, where);
      }
      impl::record_no_exception(found.expected, message, where);
      return;
    case failure_kind::wrong_exception:
      // The harness describes the exception being handled, so it is handled again here.
      try {
        std::rethrow_exception(found.caught);
      } catch (...) {
        if (fatal) {
          impl::raise_wrong_exception(found.exception_check, found.expected, message, where);
        }
        impl::record_wrong_exception(found.exception_check, found.expected, message, where);
      }
      return;
    case failure_kind::skip:
      ::harness::skip(message);
  }
}

struct reporter {
  const outcome& found;
  bool fatal;
  ::harness::source_location where;

  // Assigned the streamed message, after every `<<` has run.
  void operator=(const Message& message) const { report(found, fatal, message.GetString(), where); }
};

/// What SUCCEED() is assigned: the message, which no report shows.
struct success_sink {
  void operator=(const Message&) const {}
};

}  // namespace testing::internal
