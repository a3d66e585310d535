# Compiles unmapped_constructs.cpp once per case and fails unless each compile fails with the
# message that names the construct. Run with -DCOMPILER=... -DSOURCE=... -DINCLUDES=a;b.
set(cases
  "SetUpTestSuite/TearDownTestSuite are not mapped"
  "EXPECT_DEATH is not mapped by harness::gtest_compat: use harness/death.hpp"
  "EXPECT_THAT is not mapped by harness::gtest_compat: use harness/matchers.hpp"
  "Test::HasFatalFailure is not mapped"
  "TYPED_TEST_SUITE's name generator is not mapped"
  "EXPECT_STRCASEEQ is not mapped by harness::gtest_compat: use harness::expect_eq"
  "Environment/AddGlobalTestEnvironment are not mapped")
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(failures 0)
set(number 0)
foreach(expected IN LISTS cases)
  math(EXPR number "${number} + 1")
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${include_flags} -DGTEST_COMPAT_CASE=${number}
            ${SOURCE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "case ${number}: expected a failed compile naming \"${expected}\":\n${out}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "case ${number}: refused with \"${expected}\"")
  endif()
endforeach()
