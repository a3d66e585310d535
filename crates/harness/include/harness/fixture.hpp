#pragma once

#include "harness/language.hpp"

#include <exception>
#include <new>

#include "harness/declare.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

/// Reports a failure that left a fixture's destructor after the body had already failed; the
/// body's failure is the one that goes on.
void report_teardown_failure(std::exception_ptr failure) noexcept;

/// Builds the fixture, runs the body on it and destroys it before a failure of the body goes on:
/// the destructor never runs during unwinding, so a check in it can fail the test too. (Not
/// std::optional: its reset() is noexcept, which a throwing destructor would turn into
/// std::terminate.)
template <class Test>
test_result run_fixture_test() {
  alignas(Test) unsigned char storage[sizeof(Test)];
  Test* test = ::new (static_cast<void*>(storage)) Test();
  std::exception_ptr body_failure;
  try {
    test->harness_body();
  } catch (...) {
    body_failure = std::current_exception();
  }
  if (!body_failure) {
    test->~Test();
    return test_result::success();
  }
  try {
    test->~Test();
  } catch (...) {
    report_teardown_failure(std::current_exception());
  }
  std::rethrow_exception(body_failure);
}

}  // namespace harness::impl

/// Declares a test with a fixture: a default-constructible class whose constructor runs on the
/// test's thread before the body and whose destructor runs after it, also when the body failed.
/// The body is a member function of a class derived from `fixture`, so it reaches the fixture's
/// members (public or protected) by their names. A failure in the constructor, the body or the
/// destructor fails the test; a fatal check in the destructor needs it declared
/// `noexcept(false)`, an `expect_…` works in any destructor.
///
///     struct scratch {
///       std::filesystem::path dir = std::filesystem::temp_directory_path() / "my_tests";
///       scratch() { std::filesystem::create_directories(dir); }
///       ~scratch() { std::filesystem::remove_all(dir); }
///     };
///     HARNESS_FIXTURE_TEST(starts_in_an_empty_directory, scratch) {
///       harness::check(std::filesystem::is_empty(dir));
///     }
#define HARNESS_FIXTURE_TEST(name, fixture)                                             \
  namespace {                                                                           \
  struct harness_fixture_##name : fixture {                                             \
    void harness_body();                                                                \
  };                                                                                    \
  }                                                                                     \
  HARNESS_IMPL_REGISTER(name, "HARNESS_FIXTURE_TEST(",                                  \
                        &::harness::impl::run_fixture_test<harness_fixture_##name>, {}) \
  void harness_fixture_##name::harness_body()

#define HARNESS_IMPL_NAMED_FIXTURE_TEST(id, ...) HARNESS_IMPL_NAMED_FIXTURE_TEST_(id, __VA_ARGS__)
#define HARNESS_IMPL_NAMED_FIXTURE_TEST_(id, text, fixture, ...)                                  \
  namespace {                                                                                     \
  struct harness_named_fixture_##id : fixture {                                                   \
    void harness_body();                                                                          \
  };                                                                                              \
  }                                                                                               \
  HARNESS_IMPL_REGISTER_NAMED(harness_named_fixture_##id, text, "HARNESS_FIXTURE_TEST_NAMED(",    \
                              &::harness::impl::run_fixture_test<harness_named_fixture_##id>,     \
                              ::harness::impl::optional_tags(HARNESS_IMPL_FIRST(__VA_ARGS__, ~))) \
  void harness_named_fixture_##id::harness_body()

/// HARNESS_FIXTURE_TEST by a display name (see HARNESS_TEST_NAMED), with optional tags:
/// `HARNESS_FIXTURE_TEST_NAMED("Parser.RejectsEmptyInput", parser_fixture, "[parse]") {…}`.
#define HARNESS_FIXTURE_TEST_NAMED(...) HARNESS_IMPL_NAMED_FIXTURE_TEST(__COUNTER__, __VA_ARGS__, )
