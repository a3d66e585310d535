# harness_discover_tests(TARGET [TEST_PREFIX prefix] [ALLOW_EMPTY] [DISABLE_IGNORED]
#                        [PROPERTIES name value ...])
#
# After each build of TARGET, asks the program for its tests (`--list`) and registers every one
# with CTest as `TARGET --exact NAME`, so that `ctest -j`, `ctest -R` and `ctest --output-junit`
# work test by test. A program that lists no test fails the build unless ALLOW_EMPTY is given, so
# that a broken listing cannot make a suite vanish unnoticed.
#
# Each test gets its kind (unit, integration, doc, other) as a LABEL, for `ctest -L`. A test that
# its descriptor ignores, or that skips itself at run time, is reported by CTest as skipped, in
# `ctest --output-junit` too. With DISABLE_IGNORED, a test that its descriptor ignores is
# registered DISABLED instead ("Not Run (Disabled)"); note that CTest 3.25 writes a disabled test
# into its JUnit file as status="disabled" without a <skipped> element, which JUnit readers such
# as GitLab's count as passed.

function(harness_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALLOW_EMPTY;DISABLE_IGNORED" "TEST_PREFIX" "PROPERTIES")
  set(file_stem "${target}")
  if(NOT DEFINED arg_TEST_PREFIX)
    set(arg_TEST_PREFIX "${target}::")
  else()
    # A program may be registered more than once, under different prefixes.
    string(MAKE_C_IDENTIFIER "${arg_TEST_PREFIX}" prefix_id)
    string(APPEND file_stem "_${prefix_id}")
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${file_stem}_discovered_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${file_stem}_include.cmake")
  # The properties go into the include file, which CTest reads afresh after each configure, one
  # quoted argument per item (a value's own semicolons stay escaped, so that a list value such as
  # ENVIRONMENT "A=1;B=2" stays one value); the file written after a build only names them.
  set(properties "")
  foreach(item IN LISTS arg_PROPERTIES)
    string(REPLACE "\\" "\\\\" item "${item}")
    string(REPLACE "\"" "\\\"" item "${item}")
    string(REPLACE "$" "\\$" item "${item}")
    string(REPLACE ";" "\\;" item "${item}")
    string(APPEND properties " \"${item}\"")
  endforeach()
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
      "-DTEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      "-DTEST_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      "-DTEST_PREFIX=${arg_TEST_PREFIX}"
      "-DALLOW_EMPTY=${arg_ALLOW_EMPTY}"
      "-DDISABLE_IGNORED=${arg_DISABLE_IGNORED}"
      "-DTESTS_FILE=${tests_file}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/harness_discovery_script.cmake"
    VERBATIM)
  # CTest reads this at test time; before the first build there is nothing to include yet.
  file(WRITE "${include_file}"
    "set(harness_test_properties${properties})\n"
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
