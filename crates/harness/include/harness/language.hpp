#pragma once

// Every public header starts here, so that a build in an older language mode stops at the first
// line with one clear error instead of a cascade from everything below. The missing include after
// the error is what stops the compiler: g++ and clang go on after #error.
//
// The headers are C++17, so that a project testing at C++17 can use them; the library itself is
// built as C++20. What C++20 adds (char8_t strings, std::span) is printed only where the including
// file is compiled as C++20. Nothing that crosses into the library differs between the two modes.
#if __cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#error "the harness needs C++17: compile with -std=c++17 or later (in CMake: cxx_std_17)"
#include <harness/stop_here_without_cxx17>
#endif

#if __cplusplus >= 202002L || (defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#define HARNESS_IMPL_CXX20 1
#else
#define HARNESS_IMPL_CXX20 0
#endif

// A hint that a check's failure branch is cold, spelled alike in both language modes ([[unlikely]]
// is C++20).
#if defined(__GNUC__) || defined(__clang__)
#define HARNESS_IMPL_UNLIKELY(condition) __builtin_expect(static_cast<bool>(condition), 0)
#else
#define HARNESS_IMPL_UNLIKELY(condition) static_cast<bool>(condition)
#endif

// The first of its arguments. Macros with an optional last argument need it: C++17 wants at least
// one argument for every `...` (C++20 allows none), so they append an empty one and take the
// optional argument with this.
#define HARNESS_IMPL_FIRST(first, ...) first
