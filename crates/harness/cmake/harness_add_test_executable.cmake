# harness_add_test_executable(NAME SOURCES file... [KIND unit|integration|doc|other]
#                             [LIBRARIES lib...] [DISCOVER] [BACKTRACE_SYMBOLS]
#                             [PROPERTIES name value ...])
#
# Builds a test program on the harness and registers it with CTest, which judges it by its exit
# status: as one test, or with DISCOVER as one CTest test per harness test (see
# harness_discover_tests). KIND sets the kind of the tests declared with HARNESS_TEST (default
# unit). With BACKTRACE_SYMBOLS the program exports its symbols on Linux (ENABLE_EXPORTS, that is
# -rdynamic), so that backtraces (HARNESS_BACKTRACE=1) name functions rather than addresses; the
# price is a larger dynamic symbol table and symbols that shared libraries can bind to.
#
# Source paths that the program reports (the JUnit classname, failure locations) are made relative
# to the top-level source directory (-fmacro-prefix-map, g++ and clang), so that they stay the same
# from one checkout to the next; a program built by hand keeps the compiler's paths unless it adds
# the same option.
function(harness_add_test_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DISCOVER;BACKTRACE_SYMBOLS" "KIND"
    "SOURCES;LIBRARIES;PROPERTIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE harness::harness ${arg_LIBRARIES})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${name} PRIVATE "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
  endif()
  if(arg_KIND)
    target_compile_definitions(${name} PRIVATE HARNESS_DEFAULT_TEST_KIND=${arg_KIND})
  endif()
  if(arg_BACKTRACE_SYMBOLS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  if(arg_DISCOVER)
    harness_discover_tests(${name} PROPERTIES ${arg_PROPERTIES})
  else()
    add_test(NAME ${name} COMMAND ${name})
    if(arg_PROPERTIES)
      set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
    endif()
  endif()
endfunction()
