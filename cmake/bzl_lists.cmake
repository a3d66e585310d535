# Lists that Bazel and CMake share, kept once in a .bzl file as `NAME = [ "a", "b", ... ]`.

# Sets `out` to the strings of the list `name` in `file`; a configure runs again when it changes.
function(brenvok_read_bzl_list file name out)
  file(READ "${file}" text)
  string(REGEX MATCH "\n${name} = \\[[^]]*\\]" block "${text}")
  if(NOT block)
    message(FATAL_ERROR "${file} has no list ${name}")
  endif()
  string(REGEX MATCHALL "\"[^\"]*\"" quoted "${block}")
  string(REPLACE "\"" "" items "${quoted}")
  set(${out} ${items} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
endfunction()
