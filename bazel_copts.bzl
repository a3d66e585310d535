"""Compiler options of this project's own code, as cmake/warnings.cmake gives them."""

COPTS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]
