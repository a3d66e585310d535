/*
 * Gives Catch2 names that have no counterpart here a definition whose use stops the build with
 * advice. The two classes delay their assertion through a templated constructor, while the macros
 * can hold a plain static_assert(false), which does not exist until the macro is expanded. Each
 * macro goes through the helper that fits its place in the source: expression, statement, or head
 * of a test case with a body. Some leave more code after the assertion so that the user's
 * following block still parses. The #error checks see only configuration macros defined before
 * this header is first included.
 */
#pragma once

// What harness::catch2_compat does not map stops the build with a message naming the construct
// and the native replacement, never silently.
#include "catch2/compat/registration.hpp"

#if defined(CATCH_CONFIG_RUNNER)
#error \
    "CATCH_CONFIG_RUNNER is not mapped by harness::catch2_compat: the program gets the harness's main(); for a main of your own link harness::harness and call harness::run (or write HARNESS_MAIN())"
#endif
#if defined(CATCH_CONFIG_PREFIX_ALL)
#error \
    "CATCH_CONFIG_PREFIX_ALL is not mapped by harness::catch2_compat: use the unprefixed macros (REQUIRE, CHECK, ...) or the native API (harness/harness.hpp)"
#endif

namespace Catch {
namespace compat {

/// False, but only once T is known: a static_assert on it fires where the construct is used.
template <class T>
inline constexpr bool unmapped = false;

}  // namespace compat

/// Catch2's own runner, which the harness's main() replaces.
class Session {
 public:
  // The default argument lets `Session session;` compile as far as this body, with T = void. As a
  // template, the body is instantiated only on use, so including the header alone does not trip
  // the assertion.
  template <class T = void>
  Session() {
    static_assert(compat::unmapped<T>,
                  "Catch::Session is not mapped by harness::catch2_compat: the program gets the "
                  "harness's main(); for a main of your own call harness::run");
  }
};

/// Catch2's approximate comparison.
class Approx {
 public:
  // T is deduced from the argument, so Approx(1.5) instantiates this body with T = double and the
  // assertion fires there.
  template <class T>
  explicit Approx(T) {
    static_assert(compat::unmapped<T>,
                  "Approx is not mapped by harness::catch2_compat: use harness::check_near or "
                  "harness::near (harness/near.hpp, harness/matchers.hpp)");
  }
};

}  // namespace Catch

// Joins adjacent string literals, so both arguments must be literals, not variables. "GENERATE"
// and "a table of cases (harness/table.hpp)" give "GENERATE is not mapped by
// harness::catch2_compat: use a table of cases (harness/table.hpp)".
#define CATCH2_COMPAT_UNMAPPED_MESSAGE_(construct, replacement) \
  construct " is not mapped by harness::catch2_compat: use " replacement

// Where the construct stands as an expression.
#define CATCH2_COMPAT_UNMAPPED_EXPRESSION_(construct, replacement)                 \
  [] {                                                                             \
    static_assert(false, CATCH2_COMPAT_UNMAPPED_MESSAGE_(construct, replacement)); \
    return 0;                                                                      \
  }()
// Where it stands as a statement or a declaration.
#define CATCH2_COMPAT_UNMAPPED_(construct, replacement) \
  static_assert(false, CATCH2_COMPAT_UNMAPPED_MESSAGE_(construct, replacement))
// Where it declares a test case with a body.
#define CATCH2_COMPAT_UNMAPPED_CASE_(construct, replacement) \
  CATCH2_COMPAT_UNMAPPED_(construct, replacement);           \
  template <class TestType>                                  \
  void CATCH2_COMPAT_CAT_(catch2_compat_unmapped_, __COUNTER__)()

// A static_assert is a declaration and cannot stand in an initialiser, so the helper puts it in a
// lambda that is called at once. In `auto n = GENERATE(1, 2);` the 0 it returns still gives n a
// type, int, so later uses of n need not add errors about an undeclared name. The arguments are
// dropped.
#define GENERATE(...) \
  CATCH2_COMPAT_UNMAPPED_EXPRESSION_("GENERATE", "a table of cases (harness/table.hpp)")
#define GENERATE_COPY(...) \
  CATCH2_COMPAT_UNMAPPED_EXPRESSION_("GENERATE_COPY", "a table of cases (harness/table.hpp)")
#define GENERATE_REF(...) \
  CATCH2_COMPAT_UNMAPPED_EXPRESSION_("GENERATE_REF", "a table of cases (harness/table.hpp)")
// The braces after the macro become the body of a function template that nothing instantiates. Its
// parameter has to be called TestType because such bodies use that name for the current type.
// __COUNTER__ gives each expansion its own function name, so two of these cases in one source do
// not redefine each other.
#define TEMPLATE_TEST_CASE(...) \
  CATCH2_COMPAT_UNMAPPED_CASE_("TEMPLATE_TEST_CASE", "typed tests (harness/typed.hpp)")
#define TEMPLATE_TEST_CASE_SIG(...) \
  CATCH2_COMPAT_UNMAPPED_CASE_("TEMPLATE_TEST_CASE_SIG", "typed tests (harness/typed.hpp)")
#define TEMPLATE_PRODUCT_TEST_CASE(...) \
  CATCH2_COMPAT_UNMAPPED_CASE_("TEMPLATE_PRODUCT_TEST_CASE", "typed tests (harness/typed.hpp)")
#define TEMPLATE_LIST_TEST_CASE(...) \
  CATCH2_COMPAT_UNMAPPED_CASE_("TEMPLATE_LIST_TEST_CASE", "typed tests (harness/typed.hpp)")
#define TEMPLATE_TEST_CASE_METHOD(...) \
  CATCH2_COMPAT_UNMAPPED_CASE_("TEMPLATE_TEST_CASE_METHOD", "typed tests (harness/typed.hpp)")
// No body follows this construct, so the assertion is the whole expansion and the user's semicolon
// ends it.
#define METHOD_AS_TEST_CASE(...) \
  CATCH2_COMPAT_UNMAPPED_("METHOD_AS_TEST_CASE", "TEST_CASE_METHOD or HARNESS_FIXTURE_TEST_NAMED")
#define REGISTER_TEST_CASE(...)                 \
  CATCH2_COMPAT_UNMAPPED_("REGISTER_TEST_CASE", \
                          "TEST_CASE or a hand-written harness::test_descriptor")
#define ANON_TEST_CASE(...) CATCH2_COMPAT_UNMAPPED_CASE_("ANON_TEST_CASE", "TEST_CASE with a name")
// The lambda head takes the user's block as its body: `BENCHMARK("sum") { return f(); };` leaves a
// lambda expression that is never called, ended by the user's own semicolon.
#define BENCHMARK(...)                                                                      \
  CATCH2_COMPAT_UNMAPPED_("BENCHMARK", "Google Benchmark or hyperfine, outside the tests"); \
  [&]()
// Stops at the capture list, unlike BENCHMARK, because here the user writes a parameter list of
// their own between the macro and the block.
#define BENCHMARK_ADVANCED(...)                                         \
  CATCH2_COMPAT_UNMAPPED_("BENCHMARK_ADVANCED",                         \
                          "Google Benchmark or hyperfine, outside the " \
                          "tests");                                     \
  [&]
#define CATCH_REGISTER_LISTENER(...)                                   \
  CATCH2_COMPAT_UNMAPPED_("CATCH_REGISTER_LISTENER (event listeners)", \
                          "the harness's reports (--format json or junit) read by a tool")
#define CATCH_REGISTER_REPORTER(...)                             \
  CATCH2_COMPAT_UNMAPPED_("CATCH_REGISTER_REPORTER (reporters)", \
                          "the harness's reports (--format json or junit) read by a tool")
// Returns std::string rather than void because the block that follows is a translator, which
// returns the text for an exception.
#define CATCH_TRANSLATE_EXCEPTION(...)                              \
  CATCH2_COMPAT_UNMAPPED_("CATCH_TRANSLATE_EXCEPTION",              \
                          "an exception derived from "              \
                          "std::exception, whose what() is shown"); \
  template <class TestType>                                         \
  std::string CATCH2_COMPAT_CAT_(catch2_compat_unmapped_, __COUNTER__)()
#define CATCH_REGISTER_ENUM(...) \
  CATCH2_COMPAT_UNMAPPED_("CATCH_REGISTER_ENUM", "an operator<< for the enum")
#define UNSCOPED_INFO(...) \
  CATCH2_COMPAT_UNMAPPED_("UNSCOPED_INFO", "INFO, whose message lasts to the end of its scope")
#define CHECK_NOFAIL(...) CATCH2_COMPAT_UNMAPPED_("CHECK_NOFAIL", "WARN or an if statement")
// Keeps the condition so that the user's block still has an `if` to belong to. The expansion is
// two statements, the assertion and then the `if`.
#define CHECKED_IF(...)                                                       \
  CATCH2_COMPAT_UNMAPPED_("CHECKED_IF", "CHECK followed by an if statement"); \
  if (__VA_ARGS__)
// Negates the whole condition, hence the inner parentheses: for `a || b` the test is !(a || b),
// not !a || b.
#define CHECKED_ELSE(...)                                                       \
  CATCH2_COMPAT_UNMAPPED_("CHECKED_ELSE", "CHECK followed by an if statement"); \
  if (!(__VA_ARGS__))
// The advice splits the macro in two: the throw check hands back the exception, which a separate
// matcher assertion then examines. The CHECK_ form below names the recording pair instead.
#define REQUIRE_THROWS_MATCHES(...)                                  \
  CATCH2_COMPAT_UNMAPPED_("REQUIRE_THROWS_MATCHES",                  \
                          "harness::check_throws<E>, which returns " \
                          "the exception, and REQUIRE_THAT")
#define CHECK_THROWS_MATCHES(...)                                     \
  CATCH2_COMPAT_UNMAPPED_("CHECK_THROWS_MATCHES",                     \
                          "harness::expect_throws<E>, which returns " \
                          "the exception, and CHECK_THAT")
