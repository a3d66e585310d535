# harness_discover_tests(TARGET [TEST_PREFIX prefix] [ALLOW_EMPTY] [PROPERTIES name value ...])
#
# After each build of TARGET, asks the program for its tests (`--list`) and registers every one
# with CTest as `TARGET --exact NAME`, so that `ctest -j`, `ctest -R` and `ctest --output-junit`
# work test by test. A program that lists no test fails the build unless ALLOW_EMPTY is given, so
# that a broken listing cannot make a suite vanish unnoticed.

set(_harness_discovery_script "${CMAKE_CURRENT_LIST_DIR}/harness_discovery_script.cmake")

function(harness_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALLOW_EMPTY" "TEST_PREFIX" "PROPERTIES")
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${target}::")
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_discovered_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(REPLACE ";" "\\;" properties "${arg_PROPERTIES}")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
      "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      "-DTEST_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      "-DTEST_PREFIX=${arg_TEST_PREFIX}"
      "-DTEST_PROPERTIES=${properties}"
      "-DALLOW_EMPTY=${arg_ALLOW_EMPTY}"
      "-DTESTS_FILE=${tests_file}"
      -P "${_harness_discovery_script}"
    VERBATIM)
  # CTest reads this at test time; before the first build there is nothing to include yet.
  file(WRITE "${include_file}"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
