# harness_add_test_executable(NAME SOURCES file... [KIND unit|integration|doc|other] [LIBRARIES lib...])
# Builds a test program on the harness and registers it with CTest, which judges it by its exit
# status.
function(harness_add_test_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "KIND" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE harness::harness ${arg_LIBRARIES})
  if(arg_KIND)
    target_compile_definitions(${name} PRIVATE HARNESS_DEFAULT_TEST_KIND=${arg_KIND})
  endif()
  brenvok_project_options(${name})
  add_test(NAME ${name} COMMAND ${name})
endfunction()
