#pragma once

// TEST_CASE, TEST_CASE_METHOD and SCENARIO on the harness's tests declared by display name: a test
// case keeps its name as written ("Factorials are computed") and its tags, which become CTest
// labels. Catch2's special tags keep their meaning where the harness has one: a hidden test
// ("[.]", "[.name]", "[!hide]") is an ignored test, run with --include-ignored, and "[!shouldfail]"
// makes a test that passes by failing.
#include <cstddef>
#include <optional>
#include <string_view>

#include "harness/declare.hpp"
#include "harness/descriptor.hpp"
#include "harness/fixture.hpp"

namespace Catch {
namespace compat {

/// The name and the tags of `TEST_CASE(name)` and `TEST_CASE(name, tags)`.
constexpr std::string_view case_name(std::string_view name, std::string_view = {}) {
  return name;
}
constexpr std::string_view case_tags(std::string_view, std::string_view tags = {}) {
  return tags;
}

constexpr bool has_tag(std::string_view tags, std::string_view tag) {
  return tags.find(tag) != std::string_view::npos;
}

constexpr bool hidden(std::string_view tags) {
  return has_tag(tags, "[.") || has_tag(tags, "[!hide]");
}

/// The descriptor of a test case declared as `MACRO(name` at `line`.
constexpr ::harness::test_descriptor describe_case(std::string_view name, std::string_view tags,
                                                   std::string_view file, std::size_t line,
                                                   std::size_t prefix_length,
                                                   ::harness::test_function function) {
  // The span covers the name with its quotes.
  ::harness::test_descriptor descriptor = ::harness::impl::declare_named(
      name, name.size() + 2, tags, file, line, prefix_length, HARNESS_NAME_COLUMN, function,
      ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND);
  if (hidden(tags)) {
    descriptor.ignore = true;
    // Assigned whole: C++17's optional assigns a value only at run time.
    descriptor.ignore_message =
        std::optional<std::string_view>(std::string_view("hidden by its tags"));
  }
  descriptor.should_fail.expected = has_tag(tags, "[!shouldfail]");
  return descriptor;
}

}  // namespace compat
}  // namespace Catch

#define CATCH2_COMPAT_CAT2_(a, b) a##b
#define CATCH2_COMPAT_CAT_(a, b) CATCH2_COMPAT_CAT2_(a, b)

// `id` is a fresh identifier; the arguments after `function` are the test case's name and tags.
#define CATCH2_COMPAT_REGISTER_(id, macro_prefix, function, ...)                              \
  static constexpr auto harness_file_##id = ::harness::impl::native_source_path(__FILE__);    \
  static constexpr ::harness::test_descriptor harness_descriptor_##id =                       \
      ::Catch::compat::describe_case(                                                         \
          ::Catch::compat::case_name(__VA_ARGS__), ::Catch::compat::case_tags(__VA_ARGS__),   \
          harness_file_##id.view(), __LINE__, sizeof(macro_prefix) - 1, function);            \
  static_assert(!::Catch::compat::has_tag(harness_descriptor_##id.tags, "[!mayfail]"),        \
                "the tag [!mayfail] is not mapped by harness::catch2_compat: a failing test " \
                "fails the run; mark a test that must fail with [!shouldfail]");              \
  static const ::harness::impl::registrar harness_registrar_##id{harness_descriptor_##id};

#define CATCH2_COMPAT_TEST_CASE_(id, macro_prefix, ...)                                    \
  static void id();                                                                        \
  CATCH2_COMPAT_REGISTER_(id, macro_prefix, &::harness::impl::call_body<&id>, __VA_ARGS__) \
  static void id()

// The body is a member function of a class derived from the fixture, which the harness builds
// afresh for the test and destroys after it, as Catch2 does.
#define CATCH2_COMPAT_METHOD_(id, fixture, macro_prefix, ...)                                    \
  namespace {                                                                                    \
  struct id : fixture {                                                                          \
    void harness_body();                                                                         \
  };                                                                                             \
  }                                                                                              \
  CATCH2_COMPAT_REGISTER_(id, macro_prefix, &::harness::impl::run_fixture_test<id>, __VA_ARGS__) \
  void id::harness_body()

#define TEST_CASE(...)                                                                         \
  CATCH2_COMPAT_TEST_CASE_(CATCH2_COMPAT_CAT_(catch2_compat_case_, __COUNTER__), "TEST_CASE(", \
                           __VA_ARGS__)
#define TEST_CASE_METHOD(fixture, ...)                                                   \
  CATCH2_COMPAT_METHOD_(CATCH2_COMPAT_CAT_(catch2_compat_method_, __COUNTER__), fixture, \
                        "TEST_CASE_METHOD(", __VA_ARGS__)
#define SCENARIO(...)                                                                         \
  CATCH2_COMPAT_TEST_CASE_(CATCH2_COMPAT_CAT_(catch2_compat_case_, __COUNTER__), "SCENARIO(", \
                           "Scenario: " __VA_ARGS__)
#define SCENARIO_METHOD(fixture, ...)                                                    \
  CATCH2_COMPAT_METHOD_(CATCH2_COMPAT_CAT_(catch2_compat_method_, __COUNTER__), fixture, \
                        "SCENARIO_METHOD(", "Scenario: " __VA_ARGS__)
