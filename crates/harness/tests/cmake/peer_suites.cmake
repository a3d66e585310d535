# What the suites that compare us with a peer framework share: where the Debian packages put the
# peers' sources, whether they are here, and how someone else's code is built.

set(harness_gtest_samples_dir /usr/src/googletest/googletest/samples)
set(harness_catch2_examples_dir /usr/share/doc/catch2/examples)

# GoogleTest's samples: sample<N>_unittest.cc each, with the samples' own code that it tests,
# harness_gtest_sample<N>_sources, compiled unchanged.
set(harness_gtest_samples 1 2 3 4 5 6 7 8)
set(harness_gtest_sample1_sources ${harness_gtest_samples_dir}/sample1.cc)
set(harness_gtest_sample2_sources ${harness_gtest_samples_dir}/sample2.cc)
set(harness_gtest_sample4_sources ${harness_gtest_samples_dir}/sample4.cc)
set(harness_gtest_sample5_sources ${harness_gtest_samples_dir}/sample1.cc)

# Catch2's examples as programs, harness_catch2_example_<N> the sources of each: 020 is one program
# of two files; those in harness_catch2_examples_sharing_main take their main() from
# harness_catch2_example_main, which defines CATCH_CONFIG_MAIN.
set(harness_catch2_examples 010 020 030 100 110 120)
set(harness_catch2_example_010 ${harness_catch2_examples_dir}/010-TestCase.cpp)
set(harness_catch2_example_020 ${harness_catch2_examples_dir}/020-TestCase-1.cpp
                               ${harness_catch2_examples_dir}/020-TestCase-2.cpp)
set(harness_catch2_example_030 ${harness_catch2_examples_dir}/030-Asn-Require-Check.cpp)
set(harness_catch2_example_100 ${harness_catch2_examples_dir}/100-Fix-Section.cpp)
set(harness_catch2_example_110 ${harness_catch2_examples_dir}/110-Fix-ClassFixture.cpp)
set(harness_catch2_example_120 ${harness_catch2_examples_dir}/120-Bdd-ScenarioGivenWhenThen.cpp)
set(harness_catch2_examples_sharing_main 030 100 110 120)
set(harness_catch2_example_main ${harness_catch2_examples_dir}/000-CatchMain.cpp)

# The comparisons run the programs they build, and judge them with Python.
set(harness_gtest_peer_found FALSE)
set(harness_catch2_peer_found FALSE)
if(NOT CMAKE_CROSSCOMPILING AND Python3_Interpreter_FOUND)
  # GoogleTest: the samples' sources (package googletest) and its library (libgtest-dev).
  if(EXISTS ${harness_gtest_samples_dir}/sample1_unittest.cc)
    find_package(GTest CONFIG QUIET)
    set(harness_gtest_peer_found ${GTest_FOUND})
  endif()
  # Catch2 (package catch2): its examples and its single header.
  if(EXISTS ${harness_catch2_examples_dir}/010-TestCase.cpp AND EXISTS /usr/include/catch2/catch.hpp)
    set(harness_catch2_peer_found TRUE)
  endif()
endif()

# Someone else's code, built as it is: our warning flags are not its; our sanitizers are, since the
# harness's library is built with them.
function(harness_foreign_options target)
  target_compile_features(${target} PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(BRENVOK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${BRENVOK_SANITIZE})
    target_link_options(${target} PRIVATE -fsanitize=${BRENVOK_SANITIZE})
  endif()
endfunction()

# One suite built two ways, as foreign code: PEER_TARGET on the peer framework's PEER_LIBRARY,
# OUR_TARGET on OUR_LIBRARY, from SOURCES, or from PEER_SOURCES and OUR_SOURCES where they differ.
# Appends both programs, the peer's first, to the list `pairs` for a comparison test.
function(harness_build_both_ways pairs)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "PEER_TARGET;PEER_LIBRARY;OUR_TARGET;OUR_LIBRARY" "SOURCES;PEER_SOURCES;OUR_SOURCES")
  foreach(side IN ITEMS PEER OUR)
    set(target ${arg_${side}_TARGET})
    add_executable(${target} ${arg_${side}_SOURCES} ${arg_SOURCES})
    if(arg_${side}_LIBRARY)
      target_link_libraries(${target} PRIVATE ${arg_${side}_LIBRARY})
    endif()
    harness_foreign_options(${target})
  endforeach()
  set(${pairs} ${${pairs}} $<TARGET_FILE:${arg_PEER_TARGET}> $<TARGET_FILE:${arg_OUR_TARGET}>
      PARENT_SCOPE)
endfunction()

# A compat layer's refusals: a test that compiles unmapped_constructs.cpp in this directory against
# the layer's headers in `include_dir` once per line of unmapped_constructs.expected, the line's
# number in the macro `case_macro`, and fails unless each compile fails with that line's message.
function(harness_add_unmapped_constructs_test name case_macro include_dir)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER}
            -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/unmapped_constructs.cpp
            "-DINCLUDES=${include_dir};${PROJECT_SOURCE_DIR}/crates/harness/include"
            -DCASE_MACRO=${case_macro}
            -DCASES=${CMAKE_CURRENT_SOURCE_DIR}/unmapped_constructs.expected
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_unmapped.cmake)
endfunction()
