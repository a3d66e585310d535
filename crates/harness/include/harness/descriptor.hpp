#pragma once

#include "harness/language.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harness {

/// Selects per-kind time limits and the grouping of machine-readable reports.
enum class test_kind : unsigned char { unit, integration, doc, other };
inline constexpr std::size_t test_kind_count = 4;

/// Whether a test passes only by failing; with a non-empty `text`, only if its failure message
/// contains that text.
struct should_fail {
  bool expected = false;
  std::string_view text{};
};

/// The declaration's span of the test's name: 1-based lines, end column just past the name.
struct source_span {
  std::size_t start_line = 0;
  std::size_t start_column = 0;
  std::size_t end_line = 0;
  std::size_t end_column = 0;
};

/// What a test function hands back: success, or a failure text.
struct test_result {
  std::optional<std::string> failure_text;

  static test_result success() { return {}; }
  static test_result failure(std::string text) { return {std::move(text)}; }
  [[nodiscard]] bool passed() const noexcept { return !failure_text.has_value(); }
};

using test_function = test_result (*)();

/// One constant record per test. Tests are usually declared with HARNESS_TEST, which generates the
/// descriptor; a hand-written one works the same.
struct test_descriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message{};
  /// Where the test is declared, relative to the repository root; shown by the JSON listing, so
  /// that tools can jump to a test.
  std::string_view source_file{};
  source_span span{};
  harness::should_fail should_fail{};
  /// Marks documentation examples that must not compile. Kept so that tables written for other
  /// runners carry over unchanged; the harness runs no documentation tests and never reads it.
  bool compile_fail = false;
  /// Marks documentation examples that are only compiled; never read, like `compile_fail`.
  bool no_run = false;
  test_kind kind = test_kind::unit;
  test_function function = nullptr;
  /// Catch2-style tags, "[cli][parse]": each becomes a CTest label and a "tags" entry of the JSON
  /// listing. Empty for none. Last, so that descriptors written before it still compile.
  std::string_view tags{};
};

}  // namespace harness
