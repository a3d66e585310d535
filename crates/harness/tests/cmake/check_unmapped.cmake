# Compiles SOURCE once per case and fails unless each compile fails with the message that names the
# construct. Line N of the file CASES is the message of case N, picked by -D<CASE_MACRO>=N.
# Run with -DCOMPILER=... -DSOURCE=... -DINCLUDES=a;b -DCASE_MACRO=... -DCASES=file.
file(STRINGS ${CASES} cases)
if(NOT cases)
  message(FATAL_ERROR "${CASES}: no cases")
endif()
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(number 0)
foreach(expected IN LISTS cases)
  math(EXPR number "${number} + 1")
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${include_flags} -D${CASE_MACRO}=${number}
            ${SOURCE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${expected}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(SEND_ERROR "case ${number}: expected a failed compile naming \"${expected}\":\n${out}")
  else()
    message(STATUS "case ${number}: refused with \"${expected}\"")
  endif()
endforeach()
