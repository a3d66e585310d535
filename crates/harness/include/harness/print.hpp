#pragma once

#include "harness/language.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "harness/traits.hpp"

// How failure messages show values. One customisation point: declare
//
//     std::string describe(const your_type&);
//
// in your type's namespace and every check shows your type that way (the same function renders
// your error values in `unwrap` failures). Without it, a value is shown by the first rule that
// fits: bool; null; characters and strings quoted with escapes (as `quoted` does); integers;
// floating point in the shortest form that reads back as the same value; enums by `operator<<`
// or else their underlying value; pointers as addresses; anything with an `operator<<`;
// `std::optional`, `std::variant`, pairs and tuples; ranges (containers, spans, maps, sets, C
// arrays; the first 32 elements); `what()` or `message()` of error types; else the object's size
// and bytes.
namespace harness {

/// `value` as a failure message shows it.
template <class T>
std::string printed(const T& value);

/// `text` in double quotes, with quotes, backslashes and control characters escaped and each byte
/// that is not part of valid UTF-8 as `\xNN`, so that a failure message shows exactly what a
/// string held.
std::string quoted(std::string_view text);

namespace impl {

// The primitives, out of line so that printing adds nothing to the code of a passing check.
std::string print_integer(long long value);
std::string print_integer(unsigned long long value);
std::string print_floating(float value);
std::string print_floating(double value);
std::string print_floating(long double value);
std::string print_character(char32_t code, bool single_byte);
std::string print_string(std::u16string_view text);
std::string print_string(std::u32string_view text);
std::string print_string(std::wstring_view text);
std::string print_address(std::uintptr_t address);
std::string print_bytes(const void* object, std::size_t size);
std::string print_streamed(void (*write)(std::ostream&, const void*), const void* value);
/// `text` as a value shows it: as it is, but with each byte that is not part of valid UTF-8 as
/// `\xNN`, as `quoted` shows them.
std::string print_text(std::string text);
std::string range_text(std::string_view open, const std::string* elements, std::size_t count,
                       std::size_t more, std::string_view close);

/// "first difference at index 6: 'w' vs 't'" (with the line for texts of several lines), or
/// nothing for equal texts.
std::string string_difference(std::string_view left, std::string_view right);
/// The same line for two ranges whose elements at `index` (or the end of one) differ.
std::string element_difference(std::size_t index, const std::string& left,
                               const std::string& right);

inline constexpr std::size_t printed_elements = 32;

template <class T>
using describe_result = decltype(describe(std::declval<const T&>()));

template <class T>
inline constexpr bool describable = detected_convertible<std::string, describe_result, T>;

/// The character types; char8_t where the including file has it (C++20). A type that C++17 cannot
/// name adds a specialisation, so that every type both modes name gets the same answer.
template <class T>
struct is_character : std::false_type {};
template <>
struct is_character<char> : std::true_type {};
template <>
struct is_character<char16_t> : std::true_type {};
template <>
struct is_character<char32_t> : std::true_type {};
template <>
struct is_character<wchar_t> : std::true_type {};

/// The characters that are one byte of a string: printed as such.
template <class T>
struct is_byte_character : std::false_type {};
template <>
struct is_byte_character<char> : std::true_type {};

#if defined(__cpp_char8_t)
template <>
struct is_character<char8_t> : std::true_type {};
template <>
struct is_byte_character<char8_t> : std::true_type {};
#endif

template <class T>
inline constexpr bool character = is_character<T>::value;

/// An integer or a character: two of these compare by value, whatever their signedness.
template <class T>
inline constexpr bool integer_like = std::is_integral_v<T> && !std::is_same_v<T, bool>;

/// `value` as the standard integer type of its size and signedness, so that two of them compare
/// as numbers.
template <class T>
constexpr auto as_integer(T value) noexcept {
  static_assert(integer_like<T>);
  if constexpr (!character<T>) {
    return value;
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<std::make_signed_t<T>>(value);
  } else {
    return static_cast<std::make_unsigned_t<T>>(value);
  }
}

/// `left == right` and `left < right` between integers by value, whatever their signedness (what
/// C++20's std::cmp_equal and std::cmp_less do).
template <class A, class B>
constexpr bool integer_equal(A left, B right) noexcept {
  if constexpr (std::is_signed_v<A> == std::is_signed_v<B>) {
    return left == right;
  } else {
    using common = std::common_type_t<std::make_unsigned_t<A>, std::make_unsigned_t<B>>;
    if constexpr (std::is_signed_v<A>) {
      return left >= 0 && static_cast<common>(left) == static_cast<common>(right);
    } else {
      return right >= 0 && static_cast<common>(left) == static_cast<common>(right);
    }
  }
}

template <class A, class B>
constexpr bool integer_less(A left, B right) noexcept {
  if constexpr (std::is_signed_v<A> == std::is_signed_v<B>) {
    return left < right;
  } else {
    using common = std::common_type_t<std::make_unsigned_t<A>, std::make_unsigned_t<B>>;
    if constexpr (std::is_signed_v<A>) {
      return left < 0 || static_cast<common>(left) < static_cast<common>(right);
    } else {
      return right >= 0 && static_cast<common>(left) < static_cast<common>(right);
    }
  }
}

/// `left == right` by value: integers and characters whatever their signedness, an integer and a
/// floating-point number as the language converts them (said out loud, so that the caller's
/// -Wconversion does not flag it inside the harness).
template <class A, class B>
bool same_value(const A& left, const B& right) {
  if constexpr (integer_like<A> && integer_like<B>) {
    return integer_equal(as_integer(left), as_integer(right));
  } else if constexpr (integer_like<A> && std::is_floating_point_v<B>) {
    return static_cast<B>(left) == right;
  } else if constexpr (std::is_floating_point_v<A> && integer_like<B>) {
    return left == static_cast<A>(right);
  } else {
    return static_cast<bool>(left == right);
  }
}

/// A pointer to a NUL-terminated string (which may be null).
template <class T>
inline constexpr bool c_string =
    std::is_same_v<std::remove_cv_t<T>, const char*> || std::is_same_v<std::remove_cv_t<T>, char*>;

/// A C string or an array of characters: two of these compare by content, not by address.
template <class T>
inline constexpr bool c_text = c_string<T> ||
                               (std::is_array_v<T> &&
                                std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);

template <class T>
inline constexpr bool narrow_string = std::is_convertible_v<const T&, std::string_view>;

/// A UTF-8 string of char8_t: none where the including file has no char8_t (C++17).
template <class T, class = void>
struct is_utf8_string : std::false_type {};
#if defined(__cpp_char8_t) && defined(__cpp_lib_char8_t)
template <class T>
struct is_utf8_string<T, std::enable_if_t<std::is_convertible_v<const T&, std::u8string_view>>>
    : std::true_type {};
#endif

template <class T, bool = std::is_enum_v<T>>
struct is_signed_enum : std::false_type {};
template <class T>
struct is_signed_enum<T, true> : std::is_signed<std::underlying_type_t<T>> {};

template <class T>
inline constexpr bool signed_enum = is_signed_enum<T>::value;

template <class T>
using stream_result = decltype(std::declval<std::ostream&>() << std::declval<const T&>());

template <class T>
inline constexpr bool streamable = detected<stream_result, T>;

template <class T>
using begin_end_result =
    decltype(std::begin(std::declval<const T&>()), std::end(std::declval<const T&>()));

template <class T>
inline constexpr bool iterable = detected<begin_end_result, T>;

template <class T>
using element_t = remove_cvref_t<decltype(*std::begin(std::declval<const T&>()))>;

// A path iterates over paths: its elements are no simpler than itself.
template <class T, bool = iterable<T>>
struct is_printable_range : std::false_type {};
template <class T>
struct is_printable_range<T, true>
    : std::bool_constant<!std::is_same_v<element_t<T>, std::remove_cv_t<T>>> {};

template <class T>
inline constexpr bool printable_range = is_printable_range<T>::value;

template <class T>
using key_type_t = typename T::key_type;
template <class T>
using mapped_type_t = typename T::mapped_type;

template <class T>
inline constexpr bool has_key_type = detected<key_type_t, T>;

template <class T>
inline constexpr bool map_like = (has_key_type<T> && detected<mapped_type_t, T>);

template <class T>
inline constexpr bool set_like = has_key_type<T> && !map_like<T>;

template <class T>
using what_as_view_t = decltype(std::string_view(std::declval<const T&>().what()));
template <class T>
using what_as_string_t = decltype(std::string(std::declval<const T&>().what()));
template <class T>
using message_as_string_t = decltype(std::string(std::declval<const T&>().message()));

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... T>
struct is_variant<std::variant<T...>> : std::true_type {};

template <class T>
struct is_tuple : std::false_type {};
template <class A, class B>
struct is_tuple<std::pair<A, B>> : std::true_type {};
template <class... T>
struct is_tuple<std::tuple<T...>> : std::true_type {};

template <class T, bool = is_tuple<T>::value>
struct is_two_parts : std::false_type {};
template <class T>
struct is_two_parts<T, true> : std::bool_constant<std::tuple_size_v<T> == 2> {};

template <class T>
inline constexpr bool two_parts = is_two_parts<T>::value;

/// `value` as a failure message shows a UTF-8 string; defined only where char8_t exists, and
/// only used there.
template <class T>
std::string print_utf8(const T& value);

#if defined(__cpp_char8_t) && defined(__cpp_lib_char8_t)
template <class T>
std::string print_utf8(const T& value) {
  const std::u8string_view text(value);
  return quoted(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}
#endif

template <class T>
void write_streamed(std::ostream& out, const void* value) {
  out << *static_cast<const T*>(value);
}

template <class T>
std::string print_element(const T& element, bool in_map) {
  if constexpr (two_parts<T>) {
    if (in_map) {
      return printed(std::get<0>(element)) + ": " + printed(std::get<1>(element));
    }
  }
  return printed(element);
}

template <class T>
std::string print_range(const T& range) {
  std::string elements[printed_elements];
  std::size_t count = 0;
  std::size_t more = 0;
  for (const auto& element : range) {
    if (count < printed_elements) {
      elements[count++] = print_element(element, map_like<T>);
    } else {
      ++more;
    }
  }
  const bool braces = map_like<T> || set_like<T>;
  return range_text(braces ? "{" : "[", elements, count, more, braces ? "}" : "]");
}

template <class T>
std::string print_tuple(const T& tuple) {
  return std::apply(
      [](const auto&... parts) {
        std::string text = "(";
        std::size_t index = 0;
        ((text += (index++ == 0 ? "" : ", ") + printed(parts)), ...);
        return text + ")";
      },
      tuple);
}

template <class T>
std::string print_value(const T& value) {
  using U = std::remove_cv_t<T>;
  if constexpr (describable<T>) {
    return print_text(std::string(describe(value)));
  } else if constexpr (std::is_same_v<U, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    return "nullptr";
  } else if constexpr (is_byte_character<U>::value) {
    return print_character(static_cast<unsigned char>(value), true);
  } else if constexpr (character<U>) {
    return print_character(static_cast<char32_t>(value), false);
  } else if constexpr (c_string<T>) {
    return value == nullptr ? "nullptr" : quoted(value);
  } else if constexpr (narrow_string<T>) {
    return quoted(std::string_view(value));
  } else if constexpr (is_utf8_string<T>::value) {
    return print_utf8(value);
  } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return print_string(std::u16string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::u32string_view>) {
    return print_string(std::u32string_view(value));
  } else if constexpr (std::is_convertible_v<const T&, std::wstring_view>) {
    return print_string(std::wstring_view(value));
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    return print_integer(static_cast<long long>(value));
  } else if constexpr (std::is_integral_v<U>) {
    return print_integer(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    return print_floating(value);
  } else if constexpr (std::is_enum_v<U> && streamable<T>) {
    return print_streamed(&write_streamed<T>, __builtin_addressof(value));
  } else if constexpr (signed_enum<U>) {
    return print_integer(static_cast<long long>(value));
  } else if constexpr (std::is_enum_v<U>) {
    return print_integer(static_cast<unsigned long long>(value));
  } else if constexpr (std::is_pointer_v<U> && std::is_function_v<std::remove_pointer_t<U>>) {
    static_assert(sizeof(U) == sizeof(std::uintptr_t));
    return print_address(__builtin_bit_cast(std::uintptr_t, value));
  } else if constexpr (std::is_pointer_v<U>) {
    return print_address(reinterpret_cast<std::uintptr_t>(value));
  } else if constexpr (streamable<T> &&
                       !std::is_array_v<T>) {  // an array would stream as a pointer
    return print_streamed(&write_streamed<T>, __builtin_addressof(value));
  } else if constexpr (is_optional<U>::value) {
    return value.has_value() ? "optional(" + printed(*value) + ")" : std::string("nullopt");
  } else if constexpr (is_variant<U>::value) {
    if (value.valueless_by_exception()) {
      return "valueless variant";
    }
    return std::visit(
        [&value](const auto& held) {
          return "variant<" + std::to_string(value.index()) + ">(" + printed(held) + ")";
        },
        value);
  } else if constexpr (is_tuple<U>::value) {
    return print_tuple(value);
  } else if constexpr (printable_range<T>) {
    return print_range(value);
  } else if constexpr (detected<what_as_view_t, T>) {
    return print_text(std::string(value.what()));
  } else if constexpr (detected<message_as_string_t, T>) {
    return print_text(std::string(value.message()));
  } else {
    return print_bytes(__builtin_addressof(value), sizeof(T));
  }
}

template <class A, class B>
using elements_equal_t =
    decltype(*std::begin(std::declval<const A&>()) == *std::begin(std::declval<const B&>()));

/// Where two strings or two ranges first differ, or nothing when they do not or cannot be walked
/// side by side.
template <class A, class B>
std::string first_difference(const A& left, const B& right) {
  if constexpr (c_string<A>) {
    if (left == nullptr) {
      return {};
    }
  }
  if constexpr (c_string<B>) {
    if (right == nullptr) {
      return {};
    }
  }
  if constexpr (narrow_string<A> && narrow_string<B>) {
    return string_difference(std::string_view(left), std::string_view(right));
  } else if constexpr (printable_range<A> && printable_range<B> && !narrow_string<A> &&
                       !narrow_string<B>) {
    constexpr bool integers = integer_like<element_t<A>> && integer_like<element_t<B>>;
    if constexpr (integers || detected<elements_equal_t, A, B>) {
      auto l = std::begin(left);
      auto r = std::begin(right);
      const auto l_end = std::end(left);
      const auto r_end = std::end(right);
      std::size_t index = 0;
      for (; l != l_end && r != r_end; ++l, ++r, ++index) {
        if (!same_value(*l, *r)) {
          return element_difference(index, print_element(*l, map_like<A>),
                                    print_element(*r, map_like<B>));
        }
      }
      if (l == l_end && r == r_end) {
        return {};
      }
      return element_difference(index, l == l_end ? "(end)" : print_element(*l, map_like<A>),
                                r == r_end ? "(end)" : print_element(*r, map_like<B>));
    } else {
      return {};
    }
  } else {
    return {};
  }
}

}  // namespace impl

template <class T>
std::string printed(const T& value) {
  return impl::print_value(value);
}

}  // namespace harness
