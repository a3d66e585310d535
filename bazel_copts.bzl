"""Compiler options of this project's own code, for Bazel and (read by cmake/bzl_lists.cmake) CMake.

Warnings are errors in this repository's own builds only: through CMake's presets
(CMAKE_COMPILE_WARNING_AS_ERROR) and Bazel's .bazelrc (--define=warnings_as_errors=1). A project
that builds ours as a dependency keeps its own policy.
"""

WARNINGS = [
    "-Wall",
    "-Wextra",
    "-Wpedantic",
]

COPTS = WARNINGS + select({
    "//:warnings_as_errors": ["-Werror"],
    "//conditions:default": [],
})
