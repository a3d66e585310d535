#pragma once

// GoogleTest's common API on the harness (the target harness::gtest_compat): an existing suite
// builds unchanged and runs under the harness's command line and report. What is not mapped fails
// to compile with a message that names the native replacement, never silently.
#include "gtest/internal/compat_assert.h"
#include "gtest/internal/compat_macros.h"
#include "gtest/internal/compat_message.h"
#include "gtest/internal/compat_param.h"
#include "gtest/internal/compat_test.h"
#include "gtest/internal/compat_typed.h"
#include "harness/run.hpp"

namespace testing {

namespace internal {

struct command_line {
  int argc = 0;
  char** argv = nullptr;
};

inline command_line& saved_command_line() {
  static command_line saved;
  return saved;
}

}  // namespace internal

/// Keeps the command line for RUN_ALL_TESTS; the harness parses it there, with its own options.
inline void InitGoogleTest(int* argc, char** argv) {
  internal::saved_command_line() = {*argc, argv};
}
inline void InitGoogleTest() {}

inline int run_all_tests() {
  const internal::command_line& saved = internal::saved_command_line();
  const char* const no_arguments[] = {"test", nullptr};
  if (saved.argv == nullptr) {
    return ::harness::run_tests(::harness::registered_tests(), 1, no_arguments);
  }
  return ::harness::run_tests(::harness::registered_tests(), saved.argc, saved.argv);
}

// Declared only: a class derived from it does not compile.
class Environment;
template <class E>
E* AddGlobalTestEnvironment(E*) {
  static_assert(internal::unmapped<E>,
                "Environment/AddGlobalTestEnvironment are not mapped by harness::gtest_compat: "
                "set up shared state in a function-local static");
  return nullptr;
}
class TestEventListener;
class EmptyTestEventListener;
class UnitTest;

}  // namespace testing

#define RUN_ALL_TESTS() ::testing::run_all_tests()

#define GTEST_COMPAT_UNMAPPED_(construct, replacement) \
  static_assert(false, construct " is not mapped by harness::gtest_compat: use " replacement)

#define EXPECT_DEATH(...) GTEST_COMPAT_UNMAPPED_("EXPECT_DEATH", "harness/death.hpp")
#define ASSERT_DEATH(...) GTEST_COMPAT_UNMAPPED_("ASSERT_DEATH", "harness/death.hpp")
#define EXPECT_EXIT(...) GTEST_COMPAT_UNMAPPED_("EXPECT_EXIT", "harness/death.hpp")
#define ASSERT_EXIT(...) GTEST_COMPAT_UNMAPPED_("ASSERT_EXIT", "harness/death.hpp")
#define EXPECT_THAT(...) GTEST_COMPAT_UNMAPPED_("EXPECT_THAT", "harness/matchers.hpp")
#define ASSERT_THAT(...) GTEST_COMPAT_UNMAPPED_("ASSERT_THAT", "harness/matchers.hpp")
#define EXPECT_PRED1(...) GTEST_COMPAT_UNMAPPED_("EXPECT_PRED1", "harness::expect")
#define EXPECT_PRED2(...) GTEST_COMPAT_UNMAPPED_("EXPECT_PRED2", "harness::expect")
#define ASSERT_PRED1(...) GTEST_COMPAT_UNMAPPED_("ASSERT_PRED1", "harness::check")
#define ASSERT_PRED2(...) GTEST_COMPAT_UNMAPPED_("ASSERT_PRED2", "harness::check")
#define EXPECT_PRED_FORMAT2(...) GTEST_COMPAT_UNMAPPED_("EXPECT_PRED_FORMAT2", "harness::expect")
#define ASSERT_PRED_FORMAT2(...) GTEST_COMPAT_UNMAPPED_("ASSERT_PRED_FORMAT2", "harness::check")
#define EXPECT_STRCASEEQ(...) GTEST_COMPAT_UNMAPPED_("EXPECT_STRCASEEQ", "harness::expect_eq")
#define ASSERT_STRCASEEQ(...) GTEST_COMPAT_UNMAPPED_("ASSERT_STRCASEEQ", "harness::check_eq")
#define EXPECT_STRCASENE(...) GTEST_COMPAT_UNMAPPED_("EXPECT_STRCASENE", "harness::expect_ne")
#define ASSERT_STRCASENE(...) GTEST_COMPAT_UNMAPPED_("ASSERT_STRCASENE", "harness::check_ne")
#define EXPECT_NO_FATAL_FAILURE(...) \
  GTEST_COMPAT_UNMAPPED_("EXPECT_NO_FATAL_FAILURE", "a fatal check stops the whole test")
#define ASSERT_NO_FATAL_FAILURE(...) \
  GTEST_COMPAT_UNMAPPED_("ASSERT_NO_FATAL_FAILURE", "a fatal check stops the whole test")
