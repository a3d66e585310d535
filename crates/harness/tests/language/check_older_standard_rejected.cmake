# cmake -DCXX=compiler -DINCLUDE_DIR=dir -DSOURCE=file -P check_older_standard_rejected.cmake
#
# Compiles SOURCE as C++14 and fails unless the compiler stops with the harness's "needs C++17"
# error and reports no other error.
execute_process(
  COMMAND "${CXX}" -std=c++14 -fsyntax-only "-I${INCLUDE_DIR}" "${SOURCE}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "a C++14 build of the harness's headers succeeded:\n${output}")
endif()
if(NOT output MATCHES "the harness needs C\\+\\+17")
  message(FATAL_ERROR "no \"needs C++17\" error:\n${output}")
endif()
# The #error, then the missing include that stops the compiler: two diagnostics, both in the
# harness's first header, nothing from the rest of the headers or from the source.
string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: (fatal )?error:" errors "${output}")
list(LENGTH errors count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "${count} errors instead of the #error and the stop:\n${output}")
endif()
foreach(error IN LISTS errors)
  if(NOT error MATCHES "harness/language\\.hpp:")
    message(FATAL_ERROR "an error outside harness/language.hpp:\n${output}")
  endif()
endforeach()
