# cmake -DCXX=compiler -DINCLUDE_DIR=dir -DSOURCE=file -DOBJECT=file [-DSTANDARD=17|20]
#       -P check_compiles_without_warnings.cmake
#
# Compiles SOURCE to OBJECT as C++20 (or STANDARD) with the harness's headers on a plain -I path
# (not as system headers, which would hide their warnings) and strict warnings as errors; fails on
# any diagnostic.
if(NOT DEFINED STANDARD)
  set(STANDARD 20)
endif()
execute_process(
  COMMAND "${CXX}" -std=c++${STANDARD} -Wall -Wextra -Wconversion -Wsign-compare -Wpedantic -Werror
          "-I${INCLUDE_DIR}" -c "${SOURCE}" -o "${OBJECT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the harness's headers do not compile cleanly with strict warnings:\n${output}")
endif()
if(output MATCHES "warning")
  message(FATAL_ERROR "warnings from the harness's headers:\n${output}")
endif()
