#pragma once

#include "harness/language.hpp"

#include <cstdint>

// Where a check was written, with the same file, line and column whether the including file is
// C++17 or C++20. C++20 has std::source_location (g++; not clang 14 with libstdc++ 12). Without
// it, clang has the builtins __builtin_FILE, __builtin_LINE and __builtin_COLUMN in every mode;
// g++ has no __builtin_COLUMN and gives the column only through __builtin_source_location(), the
// builtin behind std::source_location::current(), which wants the record type
// std::source_location::__impl that <source_location> declares only in C++20. For C++17 it is
// declared here as that header declares it, with the members the builtin fills; nothing else of
// std::source_location is.
#if __has_include(<source_location>) && HARNESS_IMPL_CXX20
#include <source_location>
#endif

#if defined(__cpp_lib_source_location)
#define HARNESS_IMPL_LOCATION 1  // std::source_location
#elif defined(__clang__) || !defined(__GNUC__) || HARNESS_IMPL_CXX20
#define HARNESS_IMPL_LOCATION 2  // __builtin_FILE, __builtin_LINE, __builtin_COLUMN
#else
#define HARNESS_IMPL_LOCATION 3  // __builtin_source_location
namespace std {
struct source_location {
  struct __impl {
    const char* _M_file_name;
    const char* _M_function_name;
    unsigned _M_line;
    unsigned _M_column;
  };
};
}  // namespace std
#endif

namespace harness {

/// Where a check was written: file, line and column of the call, from a default argument.
struct source_location {
  const char* file = "";
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;

#if HARNESS_IMPL_LOCATION == 1
  static constexpr source_location current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#elif HARNESS_IMPL_LOCATION == 2
  static constexpr source_location current(
      const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
      std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#else
  static constexpr source_location current(
      const void* here = __builtin_source_location()) noexcept {
    const auto* record = static_cast<const std::source_location::__impl*>(here);
    return {record->_M_file_name, record->_M_line, record->_M_column};
  }
#endif
};

}  // namespace harness
