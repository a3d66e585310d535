#pragma once

// REQUIRE and CHECK with their _FALSE, _THROWS and _NOTHROW forms on the harness's checks: a
// REQUIRE stops the test case's run (by the harness's failure exception, so also from a helper
// function), a CHECK records the failure and the run goes on. The expression is taken apart as
// HARNESS_CHECK takes it, so a failed comparison shows both values.
#include <string>
#include <string_view>
#include <typeinfo>

#include "harness/check.hpp"
#include "harness/exceptions.hpp"
#include "harness/expression.hpp"
#include "harness/source_location.hpp"

namespace Catch {
namespace compat {

/// A failed check's `report`: a REQUIRE's stops the test case, a CHECK's is recorded (false).
inline bool failed(bool fatal, const std::string& report, ::harness::source_location where) {
  if (fatal) {
    ::harness::fail(report, where);
  }
  return ::harness::expect(false, report, where);
}

/// A _THROWS check whose statement threw nothing (`expected`: the type it wanted, or null for
/// any): a REQUIRE's stops the test case, a CHECK's is recorded.
inline bool no_exception(const std::type_info* expected, bool fatal, std::string_view text,
                         ::harness::source_location where) {
  if (fatal) {
    ::harness::impl::raise_no_exception(expected, text, where);
  }
  return ::harness::impl::record_no_exception(expected, text, where);
}

/// A _THROWS_AS check whose statement threw another type than `expected`; called inside the
/// `catch`, so that the exception being handled is described.
inline bool wrong_exception(const std::type_info& expected, bool fatal, std::string_view text,
                            ::harness::source_location where) {
  constexpr auto check = ::harness::impl::exception_check::throws;
  if (fatal) {
    ::harness::impl::raise_wrong_exception(check, &expected, text, where);
  }
  return ::harness::impl::record_wrong_exception(check, &expected, text, where);
}

/// REQUIRE_FALSE and CHECK_FALSE: the decomposed expression must not hold.
template <class Expression>
bool holds_not(const Expression& expression, bool fatal, std::string_view text,
               ::harness::source_location where) {
  if (!::harness::impl::expression_holds(expression)) {
    return true;
  }
  return failed(fatal, ::harness::impl::expression_failure(fatal, text, expression, {}), where);
}

/// _THROWS_AS: `statement` throws an E or a type derived from it. The harness's own failures and
/// skips pass through. Not check_throws<E>, which returns a copy of the exception: Catch2 takes any
/// type here, also an abstract one or one that cannot be copied.
template <class E, class Statement>
bool throws_as(Statement&& statement, bool fatal, std::string_view text,
               ::harness::source_location where) {
  namespace impl = ::harness::impl;
  try {
    statement();
  } catch (const E&) {
    return true;
  } catch (...) {
    impl::rethrow_harness_signal();
    return wrong_exception(typeid(E), fatal, text, where);
  }
  return no_exception(&typeid(E), fatal, text, where);
}

/// _THROWS: any exception; the harness's check_throws and expect_throws, as a REQUIRE or a CHECK.
template <class Statement>
bool throws_any(Statement&& statement, bool fatal, std::string_view text,
                ::harness::source_location where) {
  if (fatal) {
    ::harness::check_throws(statement, text, where);
    return true;
  }
  return ::harness::expect_throws(statement, text, where);
}

/// _NOTHROW: the harness's check_nothrow and expect_nothrow.
template <class Statement>
bool throws_nothing(Statement&& statement, bool fatal, std::string_view text,
                    ::harness::source_location where) {
  if (fatal) {
    ::harness::check_nothrow(statement, text, where);
    return true;
  }
  return ::harness::expect_nothrow(statement, text, where);
}

}  // namespace compat
}  // namespace Catch

#define CATCH2_COMPAT_HERE_ ::harness::source_location::current()

// `decomposer{} <= a == b` is the grouping g++ warns about (-Wparentheses), on purpose here. The
// macros are statements, as in Catch2, so the pragmas stand among statements.
#define CATCH2_COMPAT_DECOMPOSED_(...)                                                      \
  do {                                                                                      \
    _Pragma("GCC diagnostic push")                                                          \
        _Pragma("GCC diagnostic ignored \"-Wparentheses\"") static_cast<void>(__VA_ARGS__); \
    _Pragma("GCC diagnostic pop")                                                           \
  } while (false)

#define REQUIRE(...)                                                                  \
  CATCH2_COMPAT_DECOMPOSED_(                                                          \
      ::harness::impl::check_expression(::harness::impl::decomposer{} <= __VA_ARGS__, \
                                        "REQUIRE(" #__VA_ARGS__ ")", {}, CATCH2_COMPAT_HERE_))
#define CHECK(...)                                                                     \
  CATCH2_COMPAT_DECOMPOSED_(                                                           \
      ::harness::impl::expect_expression(::harness::impl::decomposer{} <= __VA_ARGS__, \
                                         "CHECK(" #__VA_ARGS__ ")", {}, CATCH2_COMPAT_HERE_))
#define CATCH2_COMPAT_FALSE_(fatal, macro, ...)                                       \
  CATCH2_COMPAT_DECOMPOSED_(                                                          \
      ::Catch::compat::holds_not(::harness::impl::decomposer{} <= __VA_ARGS__, fatal, \
                                 macro "(" #__VA_ARGS__ ")", CATCH2_COMPAT_HERE_))
#define REQUIRE_FALSE(...) CATCH2_COMPAT_FALSE_(true, "REQUIRE_FALSE", __VA_ARGS__)
#define CHECK_FALSE(...) CATCH2_COMPAT_FALSE_(false, "CHECK_FALSE", __VA_ARGS__)

#define CATCH2_COMPAT_STATEMENT_(...) [&] { static_cast<void>(__VA_ARGS__); }

#define REQUIRE_THROWS(...)                                                                  \
  static_cast<void>(::Catch::compat::throws_any(CATCH2_COMPAT_STATEMENT_(__VA_ARGS__), true, \
                                                "REQUIRE_THROWS(" #__VA_ARGS__ ")",          \
                                                CATCH2_COMPAT_HERE_))
#define CHECK_THROWS(...)                                                                     \
  static_cast<void>(::Catch::compat::throws_any(CATCH2_COMPAT_STATEMENT_(__VA_ARGS__), false, \
                                                "CHECK_THROWS(" #__VA_ARGS__ ")",             \
                                                CATCH2_COMPAT_HERE_))
#define REQUIRE_THROWS_AS(expression, ...)                   \
  static_cast<void>(::Catch::compat::throws_as<__VA_ARGS__>( \
      CATCH2_COMPAT_STATEMENT_(expression), true,            \
      "REQUIRE_THROWS_AS(" #expression ", " #__VA_ARGS__ ")", CATCH2_COMPAT_HERE_))
#define CHECK_THROWS_AS(expression, ...)                     \
  static_cast<void>(::Catch::compat::throws_as<__VA_ARGS__>( \
      CATCH2_COMPAT_STATEMENT_(expression), false,           \
      "CHECK_THROWS_AS(" #expression ", " #__VA_ARGS__ ")", CATCH2_COMPAT_HERE_))
#define REQUIRE_NOTHROW(...)                                                                     \
  static_cast<void>(::Catch::compat::throws_nothing(CATCH2_COMPAT_STATEMENT_(__VA_ARGS__), true, \
                                                    "REQUIRE_NOTHROW(" #__VA_ARGS__ ")",         \
                                                    CATCH2_COMPAT_HERE_))
#define CHECK_NOTHROW(...)                                                                        \
  static_cast<void>(::Catch::compat::throws_nothing(CATCH2_COMPAT_STATEMENT_(__VA_ARGS__), false, \
                                                    "CHECK_NOTHROW(" #__VA_ARGS__ ")",            \
                                                    CATCH2_COMPAT_HERE_))

// Checked when the program is compiled, as in Catch2.
#define STATIC_REQUIRE(...) static_assert(__VA_ARGS__, "STATIC_REQUIRE(" #__VA_ARGS__ ")")
#define STATIC_CHECK(...) static_assert(__VA_ARGS__, "STATIC_CHECK(" #__VA_ARGS__ ")")
