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

# Bracket arguments keep names and paths literal, whatever characters they hold; each gets a
# bracket whose closing form it does not contain, nor ends in part (a display name may hold "]==]"
# or end in "]==").
function(harness_bracket_argument text out)
  set(equals "==")
  string(FIND "${text}]" "]${equals}]" found)
  while(NOT found EQUAL -1)
    string(APPEND equals "=")
    string(FIND "${text}]" "]${equals}]" found)
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

set(content "")
set(count 0)
string(REPLACE "\r" "" listing "${listing}")
# The lines become list items, and a list splits at semicolons unless they are escaped, and not at
# all between an unbalanced "[" and its "]": brackets of display names stand in as bytes that JSON
# text never holds raw until each line is read.
string(ASCII 1 open_bracket)
string(ASCII 2 close_bracket)
string(REPLACE "[" "${open_bracket}" listing "${listing}")
string(REPLACE "]" "${close_bracket}" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
harness_bracket_argument("${TEST_EXECUTABLE}" executable_argument)
foreach(line IN LISTS lines)
  string(REPLACE "${open_bracket}" "[" line "${line}")
  string(REPLACE "${close_bracket}" "]" line "${line}")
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
  # Tags, when the test has any, are labels beside its kind; the harness keeps ';' out of them.
  set(labels "${kind}")
  string(JSON tag_count ERROR_VARIABLE no_tags LENGTH "${line}" tags)
  if(NOT no_tags AND tag_count GREATER 0)
    math(EXPR last_tag "${tag_count} - 1")
    foreach(index RANGE ${last_tag})
      string(JSON tag GET "${line}" tags ${index})
      string(APPEND labels ";${tag}")
    endforeach()
  endif()
  set(test_name "${TEST_PREFIX}${name}")
  harness_bracket_argument("${test_name}" test_name_argument)
  harness_bracket_argument("${name}" name_argument)
  harness_bracket_argument("${labels}" labels_argument)
  string(APPEND content
    "add_test(${test_name_argument} ${TEST_EMULATOR} ${executable_argument} --exact ${name_argument})\n")
  # A selection that runs nothing must not pass as a success. A test that skips itself at run time,
  # or that its descriptor ignores, runs alone here, so its summary counts one ignored test and
  # nothing else: CTest reports it skipped. (The semicolons of the summary are matched by "." since
  # a property value splits at semicolons.)
  string(APPEND content
    "set_tests_properties(${test_name_argument} PROPERTIES"
    " FAIL_REGULAR_EXPRESSION [==[running 0 tests]==]"
    " SKIP_REGULAR_EXPRESSION [==[test result: ok. 0 passed. 0 failed. 1 ignored. ]==]"
    " LABELS ${labels_argument}")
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
