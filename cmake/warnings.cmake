# Warnings and reproducible source paths, applied per target (never through CMAKE_CXX_FLAGS).
function(brenvok_project_options target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  endif()
  # Reports print source paths relative to the repository root, whatever the build machine.
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
  endif()
endfunction()
