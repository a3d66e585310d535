# Run by harness_discover_tests after a build: lists the program's tests and writes the CTest file.
# A script run with -P starts with no policies set; without this, if() warns about CMP0012.
cmake_policy(VERSION 3.25)
# The JSON listing says of each test whether its descriptor ignores it and what kind it is; it is
# a gated format, which the harness's own tool may ask for with the bootstrap variable. Shard
# variables left in the build's environment must not shrink the listing to one shard.
set(ENV{HARNESS_BOOTSTRAP} 1)
foreach(variable HARNESS_TOTAL_SHARDS HARNESS_SHARD_INDEX TEST_TOTAL_SHARDS TEST_SHARD_INDEX
    TEST_SHARD_STATUS_FILE)
  unset(ENV{${variable}})
endforeach()
execute_process(
  COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" -Zunstable-options --list --format json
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
# Semicolons would split the lines apart as list items.
string(REPLACE ";" "\\;" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
foreach(line IN LISTS lines)
  string(JSON event ERROR_VARIABLE not_json GET "${line}" event)
  if(not_json)
    message(FATAL_ERROR "${TEST_EXECUTABLE} --list --format json wrote a line that is not JSON "
      "(${not_json}):\n${line}")
  endif()
  if(NOT event STREQUAL "discovered")
    continue()
  endif()
  string(JSON name GET "${line}" name)
  string(JSON kind GET "${line}" kind)
  # Not named "ignore": if() reads IGNORE as a false constant, not as a variable.
  string(JSON ignored_by_descriptor GET "${line}" ignore)
  set(test_name "${TEST_PREFIX}${name}")
  string(APPEND content
    "add_test([==[${test_name}]==] ${TEST_EMULATOR} [==[${TEST_EXECUTABLE}]==] --exact [==[${name}]==])\n")
  # A selection that runs nothing must not pass as a success. A test that skips itself at run time,
  # or that its descriptor ignores, runs alone here, so its summary counts one ignored test and
  # nothing else: CTest reports it skipped. (The semicolons of the summary are matched by "." since
  # a property value splits at semicolons.)
  string(APPEND content
    "set_tests_properties([==[${test_name}]==] PROPERTIES"
    " FAIL_REGULAR_EXPRESSION [==[running 0 tests]==]"
    " SKIP_REGULAR_EXPRESSION [==[test result: ok. 0 passed. 0 failed. 1 ignored. ]==]"
    " LABELS [==[${kind}]==]")
  if(ignored_by_descriptor AND DISABLE_IGNORED)
    string(APPEND content " DISABLED TRUE")
  endif()
  # The caller's properties, set by the include file that reads this one (see
  # harness_discover_tests), come last so that they win over the defaults above.
  string(APPEND content " \${harness_test_properties}")
  string(APPEND content ")\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0 AND NOT ALLOW_EMPTY)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test; pass ALLOW_EMPTY if that is intended")
endif()
file(WRITE "${TESTS_FILE}" "${content}")
