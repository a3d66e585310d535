# Compiles unmapped_constructs.cpp once per case and fails unless each compile fails with the
# message that names the construct. Run with -DCOMPILER=... -DSOURCE=... -DINCLUDES=a;b.
set(cases
  "CATCH_CONFIG_RUNNER is not mapped by harness::catch2_compat"
  "GENERATE is not mapped by harness::catch2_compat: use a table of cases"
  "TEMPLATE_TEST_CASE is not mapped by harness::catch2_compat: use typed tests"
  "Catch::Session is not mapped by harness::catch2_compat"
  "BENCHMARK is not mapped by harness::catch2_compat: use Google Benchmark"
  "CATCH_REGISTER_LISTENER (event listeners) is not mapped by harness::catch2_compat"
  "Approx is not mapped by harness::catch2_compat: use harness::check_near"
  "the tag [!mayfail] is not mapped by harness::catch2_compat"
  "UNSCOPED_INFO is not mapped by harness::catch2_compat: use INFO"
  "CATCH_REGISTER_REPORTER (reporters) is not mapped by harness::catch2_compat"
  "CATCH_CONFIG_PREFIX_ALL is not mapped by harness::catch2_compat"
  "CHECKED_IF is not mapped by harness::catch2_compat"
  "REQUIRE_THROWS_MATCHES is not mapped by harness::catch2_compat"
  "CATCH_TRANSLATE_EXCEPTION is not mapped by harness::catch2_compat"
  "TEMPLATE_PRODUCT_TEST_CASE is not mapped by harness::catch2_compat"
  "TEMPLATE_LIST_TEST_CASE is not mapped by harness::catch2_compat"
  "BENCHMARK_ADVANCED is not mapped by harness::catch2_compat"
  "ANON_TEST_CASE is not mapped by harness::catch2_compat"
  "CHECK_NOFAIL is not mapped by harness::catch2_compat"
  "CATCH_REGISTER_ENUM is not mapped by harness::catch2_compat"
  "METHOD_AS_TEST_CASE is not mapped by harness::catch2_compat"
  "REGISTER_TEST_CASE is not mapped by harness::catch2_compat"
  "GENERATE_COPY is not mapped by harness::catch2_compat"
  "CHECKED_ELSE is not mapped by harness::catch2_compat"
  "CHECK_THROWS_MATCHES is not mapped by harness::catch2_compat")
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(failures 0)
set(number 0)
foreach(expected IN LISTS cases)
  math(EXPR number "${number} + 1")
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${include_flags} -DCATCH2_COMPAT_CASE=${number}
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
