/*
 * Maps GoogleTest's assertion macros onto the functions of compat_assert.h. A macro passes its
 * operands to a function that returns an outcome; if that outcome is a failure, a reporter holding
 * it, the fatal flag and the source position is assigned the finished Message and calls report().
 * The flag is what separates the two families: false records the failure and goes on, true raises
 * it. SUCCEED and SCOPED_TRACE stay outside this path, the first dropping its message and the
 * second declaring a local object.
 */
#pragma once

// The assertion macros. Each evaluates its outcome in the condition of an `if`; only the failure
// branch builds the Message that `<<` streams into, so a passing assertion formats nothing. The
// switch keeps a user's `if (…) EXPECT_…; else …` binding as written.
#include "gtest/internal/compat_assert.h"
#include "harness/source_location.hpp"

// Ends in `= Message()` so that text streamed after the macro joins the message: `<<` binds
// tighter than `=`, so the reporter sees it complete. The outcome declared in the condition lives
// through the else branch, which keeps the reporter's reference to it valid. current() is expanded
// at the assertion itself and so yields the user's line. There is no return statement, so a fatal
// assertion also fits in a function that returns a value.
#define GTEST_COMPAT_ASSERTION_(found, fatal)                                \
  switch (0)                                                                 \
  case 0:                                                                    \
  default:                                                                   \
    if (const ::testing::internal::outcome gtest_compat_outcome = (found)) { \
    } else                                                                   \
      ::testing::internal::reporter{gtest_compat_outcome, fatal,             \
                                    ::harness::source_location::current()} = ::testing::Message()

// `op` is the bare name of a relation enumerator: EXPECT_LT(2, 3) calls compare<relation::lt>((2),
// (3)). The operands become function arguments, so each is evaluated once, even when the failure
// is printed.
#define GTEST_COMPAT_COMPARE_(op, left, right, fatal) \
  GTEST_COMPAT_ASSERTION_(                            \
      ::testing::internal::compare<::harness::impl::relation::op>((left), (right)), fatal)
#define GTEST_COMPAT_COMPARE_TEXT_(op, left, right, fatal) \
  GTEST_COMPAT_ASSERTION_(                                 \
      ::testing::internal::compare_text<::harness::impl::relation::op>((left), (right)), fatal)

// The cast admits types whose conversion to bool is explicit, which would not convert to a
// function's bool parameter. #expression keeps the source spelling: a failing EXPECT_TRUE(a < b)
// reports "EXPECT_TRUE(a < b) failed: the condition is false".
#define EXPECT_TRUE(expression)                                                                  \
  GTEST_COMPAT_ASSERTION_(                                                                       \
      ::testing::internal::condition(static_cast<bool>(expression), "EXPECT_TRUE", #expression), \
      false)
#define ASSERT_TRUE(expression)                                                                  \
  GTEST_COMPAT_ASSERTION_(                                                                       \
      ::testing::internal::condition(static_cast<bool>(expression), "ASSERT_TRUE", #expression), \
      true)
// Negates after the conversion to bool, so a type's own operator! is not used.
#define EXPECT_FALSE(expression)                                                                   \
  GTEST_COMPAT_ASSERTION_(                                                                         \
      ::testing::internal::condition(!static_cast<bool>(expression), "EXPECT_FALSE", #expression), \
      false)
#define ASSERT_FALSE(expression)                                                                   \
  GTEST_COMPAT_ASSERTION_(                                                                         \
      ::testing::internal::condition(!static_cast<bool>(expression), "ASSERT_FALSE", #expression), \
      true)

#define EXPECT_EQ(left, right) GTEST_COMPAT_COMPARE_(eq, left, right, false)
#define EXPECT_NE(left, right) GTEST_COMPAT_COMPARE_(ne, left, right, false)
#define EXPECT_LT(left, right) GTEST_COMPAT_COMPARE_(lt, left, right, false)
#define EXPECT_LE(left, right) GTEST_COMPAT_COMPARE_(le, left, right, false)
#define EXPECT_GT(left, right) GTEST_COMPAT_COMPARE_(gt, left, right, false)
#define EXPECT_GE(left, right) GTEST_COMPAT_COMPARE_(ge, left, right, false)
#define ASSERT_EQ(left, right) GTEST_COMPAT_COMPARE_(eq, left, right, true)
#define ASSERT_NE(left, right) GTEST_COMPAT_COMPARE_(ne, left, right, true)
#define ASSERT_LT(left, right) GTEST_COMPAT_COMPARE_(lt, left, right, true)
#define ASSERT_LE(left, right) GTEST_COMPAT_COMPARE_(le, left, right, true)
#define ASSERT_GT(left, right) GTEST_COMPAT_COMPARE_(gt, left, right, true)
#define ASSERT_GE(left, right) GTEST_COMPAT_COMPARE_(ge, left, right, true)

// Both operands must convert to const char*, so a std::string needs c_str() here.
#define EXPECT_STREQ(left, right) GTEST_COMPAT_COMPARE_TEXT_(eq, left, right, false)
#define EXPECT_STRNE(left, right) GTEST_COMPAT_COMPARE_TEXT_(ne, left, right, false)
#define ASSERT_STREQ(left, right) GTEST_COMPAT_COMPARE_TEXT_(eq, left, right, true)
#define ASSERT_STRNE(left, right) GTEST_COMPAT_COMPARE_TEXT_(ne, left, right, true)

// All three values are converted to double, and the tolerance is an absolute distance, whatever
// the size of the operands.
#define EXPECT_NEAR(left, right, tolerance) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::near((left), (right), (tolerance)), false)
#define ASSERT_NEAR(left, right, tolerance) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::near((left), (right), (tolerance)), true)
// Naming float converts both operands before the distance is taken. EXPECT_FLOAT_EQ(0.1f, 0.1)
// holds because the double 0.1 rounds to the same float.
#define EXPECT_FLOAT_EQ(left, right) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::floating_equal<float>((left), (right)), false)
#define ASSERT_FLOAT_EQ(left, right) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::floating_equal<float>((left), (right)), true)
#define EXPECT_DOUBLE_EQ(left, right) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::floating_equal<double>((left), (right)), false)
#define ASSERT_DOUBLE_EQ(left, right) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::floating_equal<double>((left), (right)), true)

// The statement runs inside a lambda that captures by reference, so it can change the test's
// locals, but a `return` in it leaves only the lambda. A comma outside parentheses, as in f<int,
// long>(), would split the macro's arguments; wrap such a statement in parentheses.
#define GTEST_COMPAT_THROWS_(type, statement, fatal) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::throws<type>([&] { statement; }), fatal)
#define EXPECT_THROW(statement, type) GTEST_COMPAT_THROWS_(type, statement, false)
#define ASSERT_THROW(statement, type) GTEST_COMPAT_THROWS_(type, statement, true)
// With void in place of a type, throws() accepts whatever exception arrives and fails only when
// there is none.
#define EXPECT_ANY_THROW(statement) GTEST_COMPAT_THROWS_(void, statement, false)
#define ASSERT_ANY_THROW(statement) GTEST_COMPAT_THROWS_(void, statement, true)
// A caught exception is kept in the outcome and rethrown by report(), because the harness
// describes the exception being handled at that moment.
#define EXPECT_NO_THROW(statement) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::no_throw([&] { statement; }), false)
#define ASSERT_NO_THROW(statement) \
  GTEST_COMPAT_ASSERTION_(::testing::internal::no_throw([&] { statement; }), true)

// The outcome is a failure from the start, so the else branch always runs. Streamed text goes
// before the fixed word: FAIL() << "no file" reports "no file", then "Failed" on the next line.
#define ADD_FAILURE() GTEST_COMPAT_ASSERTION_(::testing::internal::text_failure("Failed"), false)
#define FAIL() GTEST_COMPAT_ASSERTION_(::testing::internal::text_failure("Failed"), true)
#define GTEST_FAIL() FAIL()
// Repeats the body of GTEST_COMPAT_ASSERTION_ because the position comes from the arguments
// instead of current(). The cast is needed since braces reject the narrowing of an int variable to
// an unsigned type.
#define ADD_FAILURE_AT(file, line)                                                            \
  switch (0)                                                                                  \
  case 0:                                                                                     \
  default:                                                                                    \
    if (const ::testing::internal::outcome gtest_compat_outcome =                             \
            ::testing::internal::text_failure("Failed")) {                                    \
    } else                                                                                    \
      ::testing::internal::reporter{                                                          \
          gtest_compat_outcome, false, {(file), static_cast<std::uint_least32_t>(line), 0}} = \
          ::testing::Message()
// Success is not recorded; its message is built and dropped, as GoogleTest builds it.
#define SUCCEED() ::testing::internal::success_sink{} = ::testing::Message()
#define GTEST_SUCCEED() SUCCEED()
// A skip stops the test (also from a helper function or SetUp); the streamed text is the reason.
#define GTEST_SKIP() GTEST_COMPAT_ASSERTION_(::testing::internal::skipped(), true)

// A trace shown with every failure while it is in scope, as harness::context.
#define GTEST_COMPAT_CONCAT_(a, b) GTEST_COMPAT_CONCAT2_(a, b)
// The pasting needs this second step: operands of ## are not expanded, so pasting directly would
// yield a name ending in __LINE__ instead of, say, gtest_compat_trace_42.
#define GTEST_COMPAT_CONCAT2_(a, b) a##b
// Declares a named object so that the trace lasts to the end of the enclosing scope; a temporary
// would be gone at the semicolon. The message is formatted here, so later changes to the variables
// in it do not show. The line number in the name lets one scope hold several traces, provided they
// are on different lines.
#define SCOPED_TRACE(message)                                   \
  const ::testing::internal::scoped_trace GTEST_COMPAT_CONCAT_( \
      gtest_compat_trace_, __LINE__)(::testing::Message() << (message))
