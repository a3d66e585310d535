# Warnings, reproducible source paths and sanitizers, applied per target (never through
# CMAKE_CXX_FLAGS), so that third-party code keeps its own flags.

set(BRENVOK_SANITIZE "" CACHE STRING
  "Sanitizers for our targets, as -fsanitize takes them (e.g. address,undefined or thread)")

function(brenvok_project_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # Reports print source paths relative to the repository root, whatever the build machine.
  target_compile_options(${target} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
  if(BRENVOK_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=${BRENVOK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${BRENVOK_SANITIZE})
  endif()
endfunction()
