/*
 * Turns lists of parameter values into one harness test per value. The generator functions return
 * small holders that keep their arguments' own types until add_instantiation asks them for a
 * vector of the suite's ParamType through to<P>(). TEST_P and INSTANTIATE_TEST_SUITE_P each
 * initialise a static int, and that initialiser pairs the new entry with the entries of the other
 * kind already in a shared registry, then stores it. Each resulting case carries a callback that
 * yields the address of its value. run_registered_case puts that address in the thread's
 * current_parameter(), where GetParam reads it.
 */
#pragma once

// Value-parameterised tests: TEST_P and INSTANTIATE_TEST_SUITE_P, with the generators Values,
// ValuesIn, Range, Bool and Combine. Each pair of a TEST_P and an instantiation of its suite is
// registered by whichever of the two comes second in static initialisation, one test per value,
// named "Prefix/Suite.Name/INDEX" as GoogleTest names it.
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/internal/compat_macros.h"
#include "gtest/internal/compat_registry.h"
#include "gtest/internal/compat_test.h"

namespace testing {

template <class T>
class WithParamInterface {
 public:
  using ParamType = T;
  virtual ~WithParamInterface() = default;
  [[nodiscard]] const T& GetParam() const {
    // The stored pointer has no type, so T must be the ParamType that add_instantiation built the
    // values with. It is null on a thread the test starts itself and in cases registered without a
    // parameter, so read the value on the test's own thread.
    return *static_cast<const T*>(internal::current_parameter());
  }
};

template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

template <class T>
struct TestParamInfo {
  T param;
  std::size_t index;
};

namespace internal {

/// Values(...) and Bool(): the values, converted to the suite's parameter type when instantiated.
template <class... V>
struct value_list {
  std::tuple<V...> values;
  template <class T>
  std::vector<T> to() const {
    // The cast makes each conversion explicit; without it, braces would reject a narrowing one,
    // such as an int from Values(1, 2) going into a suite of unsigned char.
    return std::apply([](const auto&... value) { return std::vector<T>{static_cast<T>(value)...}; },
                      values);
  }
};

template <class T>
struct value_vector {
  std::vector<T> values;
  template <class U>
  std::vector<U> to() const {
    // Parentheses select the iterator-range constructor, which converts element by element; braces
    // could be taken as a list of two elements.
    return std::vector<U>(values.begin(), values.end());
  }
};

// Tuple must have exactly one element per generator, or the index expansion or fill fails to
// compile. Generators need only a to<T>(), so a Combine may be nested in another.
template <class... G>
struct combination {
  std::tuple<G...> generators;

  template <class Tuple>
  std::vector<Tuple> to() const {
    return expand<Tuple>(std::index_sequence_for<G...>{});
  }

 private:
  template <class Tuple, std::size_t... I>
  std::vector<Tuple> expand(std::index_sequence<I...>) const {
    const std::tuple<std::vector<std::tuple_element_t<I, Tuple>>...> lists{
        std::get<I>(generators).template to<std::tuple_element_t<I, Tuple>>()...};
    std::vector<Tuple> out;
    // One scratch row is reused for the whole recursion, so the element types must be
    // default-constructible and assignable.
    Tuple current{};
    fill<0>(lists, current, out);
    return out;
  }

  // The first generator varies slowest, as in GoogleTest.
  template <std::size_t I, class Lists, class Tuple>
  static void fill(const Lists& lists, Tuple& current, std::vector<Tuple>& out) {
    // Past the last index the row is complete and is copied out. Values(1, 2) with Bool() gives
    // (1, false), (1, true), (2, false), (2, true); one empty list leaves no rows at all.
    if constexpr (I == std::tuple_size_v<Tuple>) {
      out.push_back(current);
    } else {
      for (const auto& value : std::get<I>(lists)) {
        std::get<I>(current) = value;
        fill<I + 1>(lists, current, out);
      }
    }
  }
};

/// One TEST_P: the runner of its fixture test for each parameter.
struct parameterised_test {
  std::string suite;
  std::string name;
  const char* file;
  int line;
  ::harness::test_kind kind;
  ::harness::test_function run;
};

/// One INSTANTIATE_TEST_SUITE_P: its values, kept for the program's life, and their names.
struct instantiation {
  std::string prefix;
  std::string suite;
  std::size_t count;
  // Takes an index below count and returns the address of that value; the closure shares ownership
  // of the vector, so the address outlives this struct being moved or copied.
  std::function<const void*(std::size_t)> value;
  std::function<std::string(std::size_t)> name;
};

struct parameterised_registry {
  std::vector<parameterised_test> tests;
  std::vector<instantiation> instantiations;
};

// A function-local static is built on first use, so registration works whichever translation
// unit's static initialisers run first.
inline parameterised_registry& parameterised() {
  static parameterised_registry registry;
  return registry;
}

// Prefix "P", suite "S", test "T" and index 0 give "P/S.T/0"; an empty prefix gives "S.T/0". A
// count of zero registers nothing.
inline void register_pair(const parameterised_test& test, const instantiation& values) {
  for (std::size_t i = 0; i < values.count; ++i) {
    std::string name = values.prefix.empty() ? std::string() : values.prefix + "/";
    name += test.suite + "." + test.name + "/" + values.name(i);
    // Copies the value callback rather than referring to the instantiation, which may be a local
    // or be relocated when the registry's vector grows.
    register_case(std::move(name), test.file, test.line, test.kind,
                  {test.run, [value = values.value, i] { return value(i); }});
  }
}

inline int add_parameterised_test(parameterised_test test) {
  parameterised_registry& registry = parameterised();
  for (const instantiation& values : registry.instantiations) {
    // Suites are matched by the text given to the two macros, so both must spell the name alike.
    if (values.suite == test.suite) {
      register_pair(test, values);
    }
  }
  // Each side looks only at entries of the other kind that are already stored and then stores
  // itself, so a pair is registered once, whichever side comes first.
  registry.tests.push_back(std::move(test));
  return 0;
}

template <class Suite, class Generator, class... NameGenerator>
int add_instantiation(const char* prefix, const char* suite, const Generator& generator,
                      NameGenerator... name_generator) {
  static_assert(sizeof...(NameGenerator) <= 1, "INSTANTIATE_TEST_SUITE_P takes one name generator");
  using P = typename Suite::ParamType;
  // The vector is const and shared by the callbacks below, so its elements stay at fixed addresses
  // while any registered case still holds one.
  auto values = std::make_shared<const std::vector<P>>(generator.template to<P>());
  std::function<std::string(std::size_t)> name = [](std::size_t i) { return std::to_string(i); };
  if constexpr (sizeof...(NameGenerator) == 1) {
    name = [values, name_generator...](std::size_t i) {
      // The pack holds exactly one callable here, so the fold is a single call. Its result
      // replaces the index as the part of the test name after the last slash.
      return std::string((name_generator(TestParamInfo<P>{(*values)[i], i}), ...));
    };
  }
  instantiation added{prefix, suite, values->size(),
                      [values](std::size_t i) -> const void* { return &(*values)[i]; },
                      std::move(name)};
  parameterised_registry& registry = parameterised();
  for (const parameterised_test& test : registry.tests) {
    if (test.suite == added.suite) {
      register_pair(test, added);
    }
  }
  // Moved only after the loop, because register_pair still reads it there.
  registry.instantiations.push_back(std::move(added));
  return 0;
}

}  // namespace internal

// Taking arguments by value makes string literals decay to const char*, which to<T>() can later
// turn into std::string.
template <class... V>
internal::value_list<V...> Values(V... values) {
  return {std::tuple<V...>(std::move(values)...)};
}

inline internal::value_list<bool, bool> Bool() {
  return {{false, true}};
}

// Copies the elements, so the container need not outlive the call.
template <class Container>
auto ValuesIn(const Container& container) {
  using T = ::harness::impl::remove_cvref_t<decltype(*std::begin(container))>;
  return internal::value_vector<T>{std::vector<T>(std::begin(container), std::end(container))};
}

template <class T, std::size_t N>
internal::value_vector<T> ValuesIn(const T (&array)[N]) {
  return {std::vector<T>(array, array + N)};
}

template <class Iterator>
auto ValuesIn(Iterator begin, Iterator end) {
  using T = ::harness::impl::remove_cvref_t<decltype(*begin)>;
  return internal::value_vector<T>{std::vector<T>(begin, end)};
}

/// begin, begin + step, ... while below end.
template <class T, class S = int>
internal::value_vector<T> Range(T begin, T end, S step = 1) {
  std::vector<T> values;
  // Range(0, 10, 3) gives 0, 3, 6, 9, and begin at or above end gives nothing. The step must be
  // positive, and end must leave room for one more step within T, or the loop does not end
  // properly. The cast undoes integer promotion for small types.
  for (T value = begin; value < end; value = static_cast<T>(value + step)) {
    values.push_back(value);
  }
  return {std::move(values)};
}

template <class... G>
internal::combination<G...> Combine(const G&... generators) {
  return {std::tuple<G...>(generators...)};
}

}  // namespace testing

// The static is initialised before the body is defined, which is enough because only the runner's
// address is taken; the braces after the macro become TestBody.
#define TEST_P(suite, name)                                                                       \
  class GTEST_COMPAT_TEST_CLASS_(suite, name) : public suite {                                    \
   public:                                                                                        \
    GTEST_COMPAT_TEST_CLASS_(suite, name)() = default;                                            \
                                                                                                  \
   private:                                                                                       \
    void TestBody() override;                                                                     \
  };                                                                                              \
  [[maybe_unused]] static const int GTEST_COMPAT_CONCAT_(gtest_compat_param_,                     \
                                                         GTEST_COMPAT_TEST_CLASS_(suite, name)) = \
      ::testing::internal::add_parameterised_test(                                                \
          {#suite, #name, __FILE__, __LINE__, ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND,    \
           &::harness::impl::run_fixture_test<GTEST_COMPAT_TEST_CLASS_(suite, name)>});           \
  void GTEST_COMPAT_TEST_CLASS_(suite, name)::TestBody()

// The variadic part holds the generator and, optionally, a name generator. The suite must be a
// complete class here, since its ParamType is read. The prefix becomes part of a variable name, so
// instantiations of one suite in the same scope need different prefixes.
#define INSTANTIATE_TEST_SUITE_P(prefix, suite, ...)                                \
  [[maybe_unused]] static const int gtest_compat_instantiation_##prefix##_##suite = \
      ::testing::internal::add_instantiation<suite>(#prefix, #suite, __VA_ARGS__)
#define INSTANTIATE_TEST_CASE_P(...) INSTANTIATE_TEST_SUITE_P(__VA_ARGS__)
