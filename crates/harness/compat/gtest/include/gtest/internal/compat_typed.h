/*
 * Registers a separate harness test for each combination of a test name and a type. Every typed
 * test becomes a class template derived from the suite template, and add_typed_tests instantiates
 * it for each type in a Types list and passes the matching fixture runner to register_case.
 * TYPED_TEST registers where it is written, using the list alias that TYPED_TEST_SUITE must
 * already have declared. The type-parameterised form puts this off: REGISTER_TYPED_TEST_SUITE_P
 * defines a function template that knows the test names, and INSTANTIATE_TYPED_TEST_SUITE_P later
 * calls it with the types.
 */
#pragma once

// Typed tests: TYPED_TEST over the types of TYPED_TEST_SUITE, and the type-parameterised
// TYPED_TEST_P, REGISTER_TYPED_TEST_SUITE_P and INSTANTIATE_TYPED_TEST_SUITE_P. One test per type,
// named "Suite/INDEX.Name" or "Prefix/Suite/INDEX.Name" as GoogleTest names them.
#include <cstddef>
#include <string>

#include "gtest/internal/compat_macros.h"
#include "gtest/internal/compat_registry.h"
#include "gtest/internal/compat_test.h"
#include "harness/fixture.hpp"

namespace testing {

// An empty tag: objects of it are passed only so that a function can deduce the types.
template <class... T>
struct Types {};

namespace internal {

/// The list of types a typed suite runs over; a single type stands for a list of one.
template <class T>
struct types_of {
  using type = Types<T>;
};
// Leaves an existing list as it is; the primary template would wrap it again, making a list whose
// single type is itself a list.
template <class... T>
struct types_of<Types<T...>> {
  using type = Types<T...>;
};
template <class T>
using as_types = typename types_of<T>::type;

// With suite "S", name "A" and Types<int, char> this registers "S/0.A" and "S/1.A"; prefix "P"
// makes them "P/S/0.A" and "P/S/1.A". An empty list registers nothing. The cases have no parameter
// callback, so current_parameter() is null while they run.
template <template <class> class Test, class... T>
int add_typed_tests(Types<T...>, const char* prefix, const char* suite, const char* name,
                    const char* file, int line, ::harness::test_kind kind) {
  const std::string start =
      *prefix == '\0' ? std::string(suite) : std::string(prefix) + "/" + suite;
  // The comma fold below runs left to right, so the index equals the type's position in the list.
  std::size_t index = 0;
  (register_case(start + "/" + std::to_string(index++) + "." + name, file, line, kind,
                 {&::harness::impl::run_fixture_test<Test<T>>, {}}),
   ...);
  // The value carries no meaning; it lets a static int be initialised by the call and lets several
  // calls be joined with +.
  return 0;
}

}  // namespace internal
}  // namespace testing

// The base depends on the type parameter, so a test body reaches inherited members through this->
// or TestFixture::. The expansion ends without a semicolon, which the macros using it add.
#define GTEST_COMPAT_TYPED_CLASS_(suite, name)                                   \
  template <class gtest_TypeParam_>                                              \
  class GTEST_COMPAT_TEST_CLASS_(suite, name) : public suite<gtest_TypeParam_> { \
   public:                                                                       \
    GTEST_COMPAT_TEST_CLASS_(suite, name)() = default;                           \
                                                                                 \
   private:                                                                      \
    using TestFixture = suite<gtest_TypeParam_>;                                 \
    using TypeParam = gtest_TypeParam_;                                          \
    void TestBody() override;                                                    \
  }

// The optional name generator last: C++17 wants an argument for every `...`, so the public macros
// append an empty one and test that nothing came before it.
#define TYPED_TEST_SUITE(...) GTEST_COMPAT_TYPED_TEST_SUITE_(__VA_ARGS__, )
// The appended empty argument leaves the variadic part empty, and "" has size 1 for its
// terminator; a name generator makes the text longer and trips the assertion. The preprocessor
// splits at commas inside angle brackets, so a list of several types has to be passed through an
// alias.
#define GTEST_COMPAT_TYPED_TEST_SUITE_(suite, types, ...)                                    \
  using gtest_compat_types_##suite = ::testing::internal::as_types<types>;                   \
  static_assert(sizeof(#__VA_ARGS__) == 1,                                                   \
                "TYPED_TEST_SUITE's name generator is not mapped by harness::gtest_compat: " \
                "use HARNESS_TYPED_TEST_NAMED (harness/typed.hpp)")
#define TYPED_TEST_CASE(...) TYPED_TEST_SUITE(__VA_ARGS__)

// Registration instantiates the class for each type ahead of the TestBody definition that follows.
// That works because the end of the translation unit also counts as a point of instantiation for
// member functions of templates.
#define TYPED_TEST(suite, name)                                                                   \
  GTEST_COMPAT_TYPED_CLASS_(suite, name);                                                         \
  [[maybe_unused]] static const int GTEST_COMPAT_CONCAT_(gtest_compat_typed_,                     \
                                                         GTEST_COMPAT_TEST_CLASS_(suite, name)) = \
      ::testing::internal::add_typed_tests<GTEST_COMPAT_TEST_CLASS_(suite, name)>(                \
          gtest_compat_types_##suite{}, "", #suite, #name, __FILE__, __LINE__,                    \
          ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND);                                       \
  template <class gtest_TypeParam_>                                                               \
  void GTEST_COMPAT_TEST_CLASS_(suite, name)<gtest_TypeParam_>::TestBody()

// Declares nothing; the assertion only absorbs the caller's semicolon. The test names come from
// REGISTER_TYPED_TEST_SUITE_P.
#define TYPED_TEST_SUITE_P(suite) static_assert(true, #suite)
#define TYPED_TEST_CASE_P(suite) TYPED_TEST_SUITE_P(suite)

// Defines the class template without registering it, so a test whose name is left out of
// REGISTER_TYPED_TEST_SUITE_P never runs.
#define TYPED_TEST_P(suite, name)         \
  GTEST_COMPAT_TYPED_CLASS_(suite, name); \
  template <class gtest_TypeParam_>       \
  void GTEST_COMPAT_TEST_CLASS_(suite, name)<gtest_TypeParam_>::TestBody()

// One registration per test name, for up to 16 names.
#define GTEST_COMPAT_ADD_TYPED_(suite, name)                                   \
  ::testing::internal::add_typed_tests<GTEST_COMPAT_TEST_CLASS_(suite, name)>( \
      types, prefix, #suite, #name, file, line, kind) +
// Ends the chain below. A macro cannot expand itself recursively, so there is one helper per
// count, each applying m to the first name and handing on the rest: EACH_2_ with A, B gives m(s,
// A) m(s, B).
#define GTEST_COMPAT_EACH_1_(m, s, a) m(s, a)
#define GTEST_COMPAT_EACH_2_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_1_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_3_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_2_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_4_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_3_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_5_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_4_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_6_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_5_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_7_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_6_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_8_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_7_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_9_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_8_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_10_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_9_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_11_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_10_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_12_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_11_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_13_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_12_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_14_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_13_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_15_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_14_(m, s, __VA_ARGS__)
#define GTEST_COMPAT_EACH_16_(m, s, a, ...) m(s, a) GTEST_COMPAT_EACH_15_(m, s, __VA_ARGS__)
// Yields its seventeenth argument, whatever comes before or after it.
#define GTEST_COMPAT_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, \
                           chosen, ...)                                                           \
  chosen
// The names push the helpers to the right, so the one in seventeenth place matches their number:
// with two names EACH_16_ is third and EACH_2_ is seventeenth. With one name EACH_1_ is chosen and
// the final ~ supplies the argument for the ellipsis. A seventeenth name would itself be picked,
// hence the limit of 16.
#define GTEST_COMPAT_FOR_EACH_(m, s, ...)                                                 \
  GTEST_COMPAT_PICK_(__VA_ARGS__, GTEST_COMPAT_EACH_16_, GTEST_COMPAT_EACH_15_,           \
                     GTEST_COMPAT_EACH_14_, GTEST_COMPAT_EACH_13_, GTEST_COMPAT_EACH_12_, \
                     GTEST_COMPAT_EACH_11_, GTEST_COMPAT_EACH_10_, GTEST_COMPAT_EACH_9_,  \
                     GTEST_COMPAT_EACH_8_, GTEST_COMPAT_EACH_7_, GTEST_COMPAT_EACH_6_,    \
                     GTEST_COMPAT_EACH_5_, GTEST_COMPAT_EACH_4_, GTEST_COMPAT_EACH_3_,    \
                     GTEST_COMPAT_EACH_2_, GTEST_COMPAT_EACH_1_, ~)                       \
  (m, s, __VA_ARGS__)

// Two names expand to add(...) + add(...) + 0, the zero closing the last +. The parameter names
// here must stay as GTEST_COMPAT_ADD_TYPED_ spells them. The order in which the operands of + are
// evaluated is unspecified, so the order of registration between names is too; the type indexes
// are unaffected, as each call counts its own.
#define REGISTER_TYPED_TEST_SUITE_P(suite, ...)                                           \
  template <class Types>                                                                  \
  int gtest_compat_instantiate_##suite(Types types, const char* prefix, const char* file, \
                                       int line, ::harness::test_kind kind) {             \
    return GTEST_COMPAT_FOR_EACH_(GTEST_COMPAT_ADD_TYPED_, suite, __VA_ARGS__) 0;         \
  }                                                                                       \
  static_assert(true, "")
#define REGISTER_TYPED_TEST_CASE_P(...) REGISTER_TYPED_TEST_SUITE_P(__VA_ARGS__)

#define INSTANTIATE_TYPED_TEST_SUITE_P(...) GTEST_COMPAT_INSTANTIATE_TYPED_(__VA_ARGS__, )
// Calls the function that REGISTER_TYPED_TEST_SUITE_P defined, so that macro must come earlier and
// be visible here. File and line are those of the instantiation, so its tests are recorded there
// and not at their TYPED_TEST_P. The prefix is pasted into the variable's name and must differ
// between instantiations of one suite in a scope.
#define GTEST_COMPAT_INSTANTIATE_TYPED_(prefix, suite, types, ...)                                 \
  [[maybe_unused]] static const int gtest_compat_typed_instantiation_##prefix##_##suite =          \
      gtest_compat_instantiate_##suite(::testing::internal::as_types<types>{}, #prefix, __FILE__,  \
                                       __LINE__, ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND); \
  static_assert(sizeof(#__VA_ARGS__) == 1,                                                         \
                "INSTANTIATE_TYPED_TEST_SUITE_P's name generator is not mapped by "                \
                "harness::gtest_compat: use HARNESS_TYPED_TEST_NAMED (harness/typed.hpp)")
#define INSTANTIATE_TYPED_TEST_CASE_P(...) INSTANTIATE_TYPED_TEST_SUITE_P(__VA_ARGS__)
