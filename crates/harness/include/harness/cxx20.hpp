#pragma once

// Every public header starts here, so that a build in an older language mode stops at the first
// line with one clear error instead of a cascade from concepts and designated initialisers. The
// missing include after the error is what stops the compiler: g++ and clang go on after #error.
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "the harness needs C++20: compile with -std=c++20 or later (in CMake: cxx_std_20)"
#include <harness/stop_here_without_cxx20>
#endif
