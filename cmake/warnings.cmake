# Warnings, reproducible source paths and sanitizers for this project's own targets, applied per
# target (never through CMAKE_CXX_FLAGS), so that third-party code keeps its own flags and projects
# that use ours get none of them. The warnings are Bazel's too (bazel_copts.bzl); they become errors
# through the presets (CMAKE_COMPILE_WARNING_AS_ERROR), not here.

include(bzl_lists)
brenvok_read_bzl_list("${PROJECT_SOURCE_DIR}/bazel_copts.bzl" WARNINGS brenvok_warnings)

set(BRENVOK_SANITIZE "" CACHE STRING
  "Sanitizers for our targets, as -fsanitize takes them (e.g. address,undefined or thread)")

function(brenvok_project_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    return()
  endif()
  target_compile_options(${target} PRIVATE ${brenvok_warnings})
  # Reports print source paths relative to the repository root, whatever the build machine.
  target_compile_options(${target} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
  if(BRENVOK_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=${BRENVOK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${BRENVOK_SANITIZE})
  endif()
endfunction()

# A test program of ours: the harness's helper plus our warnings and sanitizers, with named frames in
# its backtraces.
function(brenvok_add_test_executable name)
  harness_add_test_executable(${ARGV} BACKTRACE_SYMBOLS)
  brenvok_project_options(${name})
endfunction()
