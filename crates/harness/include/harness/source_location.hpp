#pragma once

#include "harness/cxx20.hpp"

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace harness {

/// Where a check was written. Wraps std::source_location where the standard library offers it
/// and falls back to the compiler builtins elsewhere (clang 14 with libstdc++ 12 lacks it).
struct source_location {
  const char* file = "";
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;

#if defined(__cpp_lib_source_location)
  static constexpr source_location current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#else
  static constexpr source_location current(
      const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
      std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#endif
};

}  // namespace harness
