# Run by harness_discover_tests after a build: lists the program's tests and writes the CTest file.
execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --list
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --list failed (${status}):\n${errors}")
endif()

# Bracket arguments keep names and paths literal, whatever characters they hold.
set(content "")
set(count 0)
string(REPLACE "\r" "" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+): test$")
    set(name "${CMAKE_MATCH_1}")
    set(test_name "${TEST_PREFIX}${name}")
    string(APPEND content
      "add_test([==[${test_name}]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] --exact [==[${name}]==])\n")
    # A selection that runs nothing must not pass as a success.
    string(APPEND content
      "set_tests_properties([==[${test_name}]==] PROPERTIES FAIL_REGULAR_EXPRESSION [==[running 0 tests]==]")
    if(TEST_PROPERTIES)
      foreach(item IN LISTS TEST_PROPERTIES)
        string(APPEND content " [==[${item}]==]")
      endforeach()
    endif()
    string(APPEND content ")\n")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
if(count EQUAL 0 AND NOT ALLOW_EMPTY)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test; pass ALLOW_EMPTY if that is intended")
endif()
file(WRITE "${TESTS_FILE}" "${content}")
