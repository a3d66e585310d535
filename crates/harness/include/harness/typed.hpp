#pragma once

#include "harness/language.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "harness/table.hpp"
#include "harness/traits.hpp"

// Typed tests: HARNESS_TYPED_TEST(name, types...) declares one test per type, named
// `name::LABEL`. A type's label comes from `harness::type_label<T>`, the same on every compiler
// (compilers spell type names their own way): the fundamental types and the standard strings
// have one; name your own by specialising it.
namespace harness {

/// The label of `T` in a typed test's name. Specialise it for your own types:
///
///     template <>
///     struct harness::type_label<shop::price> {
///       static constexpr std::string_view value = "price";
///     };
template <class T>
struct type_label;

/// A list of types, for a typed test whose types are named once and used by several tests:
/// `using numbers = harness::types<int, double>; HARNESS_TYPED_TEST(adds, numbers) {…}`.
template <class... T>
struct types {};

#define HARNESS_IMPL_TYPE_LABEL(type, label)           \
  template <>                                          \
  struct type_label<type> {                            \
    static constexpr std::string_view value = (label); \
  };
HARNESS_IMPL_TYPE_LABEL(bool, "bool")
HARNESS_IMPL_TYPE_LABEL(char, "char")
HARNESS_IMPL_TYPE_LABEL(signed char, "signed_char")
HARNESS_IMPL_TYPE_LABEL(unsigned char, "unsigned_char")
HARNESS_IMPL_TYPE_LABEL(wchar_t, "wchar_t")
HARNESS_IMPL_TYPE_LABEL(char16_t, "char16_t")
HARNESS_IMPL_TYPE_LABEL(char32_t, "char32_t")
HARNESS_IMPL_TYPE_LABEL(short, "short")
HARNESS_IMPL_TYPE_LABEL(unsigned short, "unsigned_short")
HARNESS_IMPL_TYPE_LABEL(int, "int")
HARNESS_IMPL_TYPE_LABEL(unsigned, "unsigned")
HARNESS_IMPL_TYPE_LABEL(long, "long")
HARNESS_IMPL_TYPE_LABEL(unsigned long, "unsigned_long")
HARNESS_IMPL_TYPE_LABEL(long long, "long_long")
HARNESS_IMPL_TYPE_LABEL(unsigned long long, "unsigned_long_long")
HARNESS_IMPL_TYPE_LABEL(float, "float")
HARNESS_IMPL_TYPE_LABEL(double, "double")
HARNESS_IMPL_TYPE_LABEL(long double, "long_double")
HARNESS_IMPL_TYPE_LABEL(std::nullptr_t, "nullptr_t")
HARNESS_IMPL_TYPE_LABEL(std::string, "string")
HARNESS_IMPL_TYPE_LABEL(std::string_view, "string_view")
HARNESS_IMPL_TYPE_LABEL(std::wstring, "wstring")
HARNESS_IMPL_TYPE_LABEL(std::wstring_view, "wstring_view")
HARNESS_IMPL_TYPE_LABEL(std::u16string, "u16string")
HARNESS_IMPL_TYPE_LABEL(std::u32string, "u32string")
#if defined(__cpp_char8_t)
HARNESS_IMPL_TYPE_LABEL(char8_t, "char8_t")
#endif
#if defined(__cpp_char8_t) && defined(__cpp_lib_char8_t)
HARNESS_IMPL_TYPE_LABEL(std::u8string, "u8string")
HARNESS_IMPL_TYPE_LABEL(std::u8string_view, "u8string_view")
#endif
#undef HARNESS_IMPL_TYPE_LABEL

namespace impl {

template <class T>
using label_t = decltype(type_label<T>::value);

template <class T>
inline constexpr bool labelled = detected_convertible<std::string_view, label_t, T>;

/// One type's test: its label, and the body instantiated for it.
struct typed_row {
  std::string_view label;
  void (*body)();
};

inline void run_typed_row(const typed_row& row) {
  row.body();
}

template <template <class> class Body, class... T>
struct typed_rows {
  static std::array<typed_row, sizeof...(T)> make() {
    static_assert(sizeof...(T) > 0, "HARNESS_TYPED_TEST needs at least one type");
    static_assert((labelled<T> && ...),
                  "a type of HARNESS_TYPED_TEST has no label: specialise harness::type_label for "
                  "it with `static constexpr std::string_view value = \"…\";`");
    return {typed_row{std::string_view(type_label<T>::value), &Body<T>::run}...};
  }
};

// A single `harness::types<…>` stands for its types.
template <template <class> class Body, class... T>
struct typed_rows<Body, types<T...>> : typed_rows<Body, T...> {};

}  // namespace impl
}  // namespace harness

/// Declares one test per type in `...` (types, or one `harness::types<…>`), named `NAME::LABEL`
/// after `harness::type_label<T>`; the braces that follow are the body, which sees its type as
/// `T`. Like table rows, each type's test is selected, listed, sharded and registered with CTest
/// on its own:
///
///     HARNESS_TYPED_TEST(adds_zero, int, long, double) {
///       harness::check_eq(T{2} + T{0}, T{2});
///     }
#define HARNESS_TYPED_TEST(name, ...)                                                         \
  namespace {                                                                                 \
  template <class T>                                                                          \
  struct harness_typed_##name {                                                               \
    static void run();                                                                        \
  };                                                                                          \
  }                                                                                           \
  static const auto harness_types_##name =                                                    \
      ::harness::impl::typed_rows<harness_typed_##name, __VA_ARGS__>::make();                 \
  static constexpr auto harness_file_##name = ::harness::impl::native_source_path(__FILE__);  \
  static const ::harness::impl::table_tests<::harness::impl::typed_row> harness_table_##name{ \
      harness_types_##name,                                                                   \
      &::harness::impl::run_typed_row,                                                        \
      #name,                                                                                  \
      harness_file_##name.view(),                                                             \
      __LINE__,                                                                               \
      sizeof("HARNESS_TYPED_TEST(") - 1,                                                      \
      &::harness::impl::run_table_row<&harness_table_##name>,                                 \
      ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND};                                       \
  template <class T>                                                                          \
  void harness_typed_##name<T>::run()

#define HARNESS_IMPL_NAMED_TYPED_TEST(id, ...) HARNESS_IMPL_NAMED_TYPED_TEST_(id, __VA_ARGS__)
#define HARNESS_IMPL_NAMED_TYPED_TEST_(id, text, ...)                                             \
  namespace {                                                                                     \
  template <class T>                                                                              \
  struct harness_named_typed_##id {                                                               \
    static void run();                                                                            \
  };                                                                                              \
  }                                                                                               \
  static const auto harness_named_types_##id =                                                    \
      ::harness::impl::typed_rows<harness_named_typed_##id, __VA_ARGS__>::make();                 \
  static constexpr auto harness_file_##id = ::harness::impl::native_source_path(__FILE__);        \
  static const ::harness::impl::table_tests<::harness::impl::typed_row> harness_named_table_##id{ \
      harness_named_types_##id,                                                                   \
      &::harness::impl::run_typed_row,                                                            \
      text,                                                                                       \
      harness_file_##id.view(),                                                                   \
      __LINE__,                                                                                   \
      sizeof("HARNESS_TYPED_TEST_NAMED(") - 1,                                                    \
      &::harness::impl::run_table_row<&harness_named_table_##id>,                                 \
      ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND,                                            \
      {},                                                                                         \
      sizeof(#text) - 1};                                                                         \
  template <class T>                                                                              \
  void harness_named_typed_##id<T>::run()

/// HARNESS_TYPED_TEST by a display name (see HARNESS_TEST_NAMED); the types' tests are named
/// `TEXT::LABEL`. It takes no tags: the types are the rest of its arguments.
#define HARNESS_TYPED_TEST_NAMED(...) HARNESS_IMPL_NAMED_TYPED_TEST(__COUNTER__, __VA_ARGS__)
