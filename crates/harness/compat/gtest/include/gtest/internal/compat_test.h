#pragma once

// ::testing::Test and the declarations TEST and TEST_F on the harness's fixture tests. A test is
// registered under the display name "Suite.Name", as GoogleTest names it.
#include <exception>
#include <string>

#include "gtest/internal/compat_message.h"
#include "harness/context.hpp"
#include "harness/declare.hpp"
#include "harness/fixture.hpp"

namespace testing {

namespace internal {

template <class T>
inline constexpr bool unmapped = false;

/// SCOPED_TRACE's frame: the streamed text stays in the failures' context while it lives.
class scoped_trace {
 public:
  explicit scoped_trace(const Message& message) : context_(message.GetString()) {}

 private:
  ::harness::context context_;
};

}  // namespace internal

/// The base of every GoogleTest fixture. The harness builds a fresh object per test on the test's
/// thread, then runs SetUp, the body (unless SetUp failed fatally or skipped) and TearDown
/// (always), then destroys it.
class Test {
 public:
  virtual ~Test() = default;
  Test(const Test&) = delete;
  Test& operator=(const Test&) = delete;

  // Run once per suite in GoogleTest; tests here run in parallel and in any order, so there is no
  // suite to run them around. A fixture that declares either fails to compile (see TEST_F).
  static void SetUpTestSuite() {}
  static void TearDownTestSuite() {}
  static void SetUpTestCase() {}
  static void TearDownTestCase() {}

  template <class T = void>
  static bool HasFatalFailure() {
    static_assert(internal::unmapped<T>,
                  "Test::HasFatalFailure is not mapped by harness::gtest_compat: a fatal failure "
                  "(ASSERT_*, harness::check) stops the whole test here");
    return false;
  }
  template <class T = void>
  static bool HasFailure() {
    static_assert(internal::unmapped<T>,
                  "Test::HasFailure is not mapped by harness::gtest_compat: test the condition "
                  "with harness::expect, which returns whether it held");
    return false;
  }
  template <class T = void>
  static void RecordProperty(const std::string&, const std::string&) {
    static_assert(internal::unmapped<T>,
                  "Test::RecordProperty is not mapped by harness::gtest_compat: there is no "
                  "native replacement; write the value to the test's output");
  }

  /// What the harness's fixture runner calls.
  void harness_body() {
    std::exception_ptr failure;
    try {
      SetUp();
      TestBody();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      TearDown();
      return;
    }
    try {
      TearDown();
    } catch (...) {
      ::harness::impl::report_teardown_failure(std::current_exception());
    }
    std::rethrow_exception(failure);
  }

 protected:
  Test() = default;
  virtual void SetUp() {}
  virtual void TearDown() {}

 private:
  virtual void TestBody() = 0;
};

namespace internal {

/// Whether `Fixture` declares its own per-suite hooks, which the compatibility layer cannot run.
template <class Fixture>
inline constexpr bool has_suite_hooks = &Fixture::SetUpTestSuite != &Test::SetUpTestSuite ||
                                        &Fixture::TearDownTestSuite != &Test::TearDownTestSuite ||
                                        &Fixture::SetUpTestCase != &Test::SetUpTestCase ||
                                        &Fixture::TearDownTestCase != &Test::TearDownTestCase;

}  // namespace internal
}  // namespace testing

#define GTEST_COMPAT_TEST_CLASS_(suite, name) suite##_##name##_Test
// Lets the class name expand before the registration pastes it into its identifiers.
#define GTEST_COMPAT_REGISTER_(id, ...) HARNESS_IMPL_REGISTER_NAMED(id, __VA_ARGS__)

// The span of the name recorded for the test covers the suite's name in `TEST(suite`.
#define GTEST_COMPAT_TEST_(suite, name, fixture, macro_prefix)                                     \
  static_assert(!::testing::internal::has_suite_hooks<fixture>,                                    \
                "SetUpTestSuite/TearDownTestSuite are not mapped by harness::gtest_compat: tests " \
                "run in parallel and in any order; share state through a function-local static "   \
                "or set it up in the fixture's SetUp");                                            \
  class GTEST_COMPAT_TEST_CLASS_(suite, name) : public fixture {                                   \
   public:                                                                                         \
    GTEST_COMPAT_TEST_CLASS_(suite, name)() = default;                                             \
                                                                                                   \
   private:                                                                                        \
    void TestBody() override;                                                                      \
  };                                                                                               \
  GTEST_COMPAT_REGISTER_(                                                                          \
      GTEST_COMPAT_TEST_CLASS_(suite, name), #suite "." #name, macro_prefix,                       \
      &::harness::impl::run_fixture_test<GTEST_COMPAT_TEST_CLASS_(suite, name)>, {})               \
  void GTEST_COMPAT_TEST_CLASS_(suite, name)::TestBody()

#define TEST(suite, name) GTEST_COMPAT_TEST_(suite, name, ::testing::Test, "TEST(")
#define TEST_F(fixture, name) GTEST_COMPAT_TEST_(fixture, name, fixture, "TEST_F(")
#define GTEST_TEST(suite, name) TEST(suite, name)

/// Grants a test access to a class's private members, as in GoogleTest.
#define FRIEND_TEST(suite, name) friend class GTEST_COMPAT_TEST_CLASS_(suite, name)
