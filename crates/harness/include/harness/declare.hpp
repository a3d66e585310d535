#pragma once

#include "harness/language.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "harness/descriptor.hpp"

/// The kind that HARNESS_TEST gives its tests; set it per target, e.g. to `integration`.
#ifndef HARNESS_DEFAULT_TEST_KIND
#define HARNESS_DEFAULT_TEST_KIND unit
#endif

/// The 1-based column that descriptors record for a test's name. 0, the default, means where the
/// name stands in `HARNESS_TEST(name`; a program whose test table fixes another column for its
/// names sets it per target.
#ifndef HARNESS_NAME_COLUMN
#define HARNESS_NAME_COLUMN 0
#endif

namespace harness {

/// Per-test attributes for HARNESS_TEST_WITH, written with designated initialisers:
/// `HARNESS_TEST_WITH(slow_case, {.ignore = true, .ignore_message = "takes minutes"})`, or in
/// C++17, which has none, in order: `HARNESS_TEST_WITH(slow_case, {true, "takes minutes"})`.
struct test_options {
  bool ignore = false;
  std::optional<std::string_view> ignore_message{};
  harness::should_fail should_fail{};
  std::optional<test_kind> kind{};
};

namespace impl {

/// Adds a descriptor to the table that `registered_tests()` returns. The descriptor must outlive
/// the run; the declaration macros give it static storage.
void register_test(const test_descriptor& descriptor) noexcept;

/// A source path with the platform's separator, fixed at compile time.
template <std::size_t N>
struct native_path {
  char text[N];
  [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

/// `file` as descriptors record it: backslash-separated on Windows, as a Windows build names it.
template <std::size_t N>
constexpr native_path<N> native_source_path(const char (&file)[N]) {
  native_path<N> path{};
  for (std::size_t i = 0; i < N; ++i) {
#if defined(_WIN32)
    path.text[i] = file[i] == '/' ? '\\' : file[i];
#else
    path.text[i] = file[i];
#endif
  }
  return path;
}

template <void (*Body)()>
test_result call_body() {
  Body();
  return test_result::success();
}

/// The descriptor of a declaration written at the start of a line as `MACRO(name`, where
/// `prefix_length` counts the characters before the name; `name_column`, when not 0, is the column
/// the program's table fixes instead.
constexpr test_descriptor declare(std::string_view name, std::string_view file, std::size_t line,
                                  std::size_t prefix_length, std::size_t name_column,
                                  test_function function, const test_options& options,
                                  test_kind default_kind) {
  const std::size_t column = name_column != 0 ? name_column : prefix_length + 1;
  // In the order of the members: C++17 has no designated initialisers.
  return test_descriptor{
      name,
      options.ignore,
      options.ignore_message,
      file,
      {line, column, line, column + name.size()},
      options.should_fail,
      false,  // compile_fail
      false,  // no_run
      options.kind.value_or(default_kind),
      function,
      {},  // tags
  };
}

/// The descriptor of a test declared by a display name, `MACRO("text"`: its span covers the string
/// literal as spelled, `spelled_length` characters with quotes and escapes.
constexpr test_descriptor declare_named(std::string_view text, std::size_t spelled_length,
                                        std::string_view tags, std::string_view file,
                                        std::size_t line, std::size_t prefix_length,
                                        std::size_t name_column, test_function function,
                                        test_kind default_kind) {
  test_descriptor descriptor =
      declare(text, file, line, prefix_length, name_column, function, {}, default_kind);
  descriptor.span.end_column = descriptor.span.start_column + spelled_length;
  descriptor.tags = tags;
  return descriptor;
}

/// The optional tags argument of the named declarations.
constexpr std::string_view optional_tags(std::string_view tags = {}) {
  return tags;
}

struct registrar {
  explicit registrar(const test_descriptor& descriptor) noexcept { register_test(descriptor); }
};

}  // namespace impl
}  // namespace harness

/// Registers the test `name` whose descriptor calls `function`, declared as `MACRO(name`.
#define HARNESS_IMPL_REGISTER(name, macro_prefix, function, ...)                             \
  static constexpr auto harness_file_##name = ::harness::impl::native_source_path(__FILE__); \
  static constexpr ::harness::test_descriptor harness_descriptor_##name =                    \
      ::harness::impl::declare(#name, harness_file_##name.view(), __LINE__,                  \
                               sizeof(macro_prefix) - 1, HARNESS_NAME_COLUMN, function,      \
                               ::harness::test_options __VA_ARGS__,                          \
                               ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND);             \
  static const ::harness::impl::registrar harness_registrar_##name{harness_descriptor_##name};

#define HARNESS_IMPL_DECLARE(name, macro_prefix, ...)                                        \
  static void name();                                                                        \
  HARNESS_IMPL_REGISTER(name, macro_prefix, &::harness::impl::call_body<&name>, __VA_ARGS__) \
  static void name()

/// Declares a test; the braces that follow are its body. Write it at the start of a line and on one
/// line, so that the recorded span of the name is exact (for a call spanning lines, g++ records the
/// first line and clang the last).
#define HARNESS_TEST(name) HARNESS_IMPL_DECLARE(name, "HARNESS_TEST(", {})

/// Declares a test with attributes (see harness::test_options).
#define HARNESS_TEST_WITH(name, ...) HARNESS_IMPL_DECLARE(name, "HARNESS_TEST_WITH(", __VA_ARGS__)

/// Registers the test `text` under the identifier `id`, declared as `MACRO("text"`.
#define HARNESS_IMPL_REGISTER_NAMED(id, text, macro_prefix, function, tags)                      \
  static constexpr auto harness_file_##id = ::harness::impl::native_source_path(__FILE__);       \
  static constexpr ::harness::test_descriptor harness_descriptor_##id =                          \
      ::harness::impl::declare_named(text, sizeof(#text) - 1, tags, harness_file_##id.view(),    \
                                     __LINE__, sizeof(macro_prefix) - 1, HARNESS_NAME_COLUMN,    \
                                     function, ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND); \
  static const ::harness::impl::registrar harness_registrar_##id{harness_descriptor_##id};

// Each level lets __COUNTER__ expand before it is pasted into the identifiers.
#define HARNESS_IMPL_NAMED_TEST(id, ...) HARNESS_IMPL_NAMED_TEST_(id, __VA_ARGS__)
#define HARNESS_IMPL_NAMED_TEST_(id, text, ...)                                                   \
  static void harness_named_test_##id();                                                          \
  HARNESS_IMPL_REGISTER_NAMED(harness_named_test_##id, text, "HARNESS_TEST_NAMED(",               \
                              &::harness::impl::call_body<&harness_named_test_##id>,              \
                              ::harness::impl::optional_tags(HARNESS_IMPL_FIRST(__VA_ARGS__, ~))) \
  static void harness_named_test_##id()

/// Declares a test by a display name, any text without a line end (for names carried over from
/// other frameworks, `"Suite.Name"` or `"Valid option names"`), with optional Catch2-style tags:
/// `HARNESS_TEST_NAMED("Valid option names", "[cli][parse]") {…}`. The name is the test's name
/// everywhere: selection, listings, reports and CTest. It must be valid UTF-8 and unique in the
/// program, as any test name; each tag is a CTest label. Write it at the start of a line and on
/// one line, as HARNESS_TEST.
#define HARNESS_TEST_NAMED(...) HARNESS_IMPL_NAMED_TEST(__COUNTER__, __VA_ARGS__, )
