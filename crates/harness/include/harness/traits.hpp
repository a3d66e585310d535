#pragma once

#include "harness/language.hpp"

#include <type_traits>

// The type traits the headers test their arguments with, written in C++17 (where C++20 would write
// concepts and requires-expressions), so that a test compiled as either sees the same templates.
namespace harness::impl {

/// `std::remove_cvref_t`, which is C++20.
template <class T>
using remove_cvref_t = std::remove_cv_t<std::remove_reference_t<T>>;

/// Whether `Op<Args...>` names a valid type: the detection idiom. `Op` is an alias for the type
/// of the expression that C++20 would write in a requires-expression.
template <class Void, template <class...> class Op, class... Args>
struct detector : std::false_type {};
template <template <class...> class Op, class... Args>
struct detector<std::void_t<Op<Args...>>, Op, Args...> : std::true_type {};
template <template <class...> class Op, class... Args>
inline constexpr bool detected = detector<void, Op, Args...>::value;

/// Whether `Op<Args...>` names a valid type that converts to `To`: what C++20 writes as
/// `{ expression } -> std::convertible_to<To>`. The conversion is asked only of a valid type.
template <class To, class Void, template <class...> class Op, class... Args>
struct convertible_detector : std::false_type {};
template <class To, template <class...> class Op, class... Args>
struct convertible_detector<To, std::void_t<Op<Args...>>, Op, Args...>
    : std::is_convertible<Op<Args...>, To> {};
template <class To, template <class...> class Op, class... Args>
inline constexpr bool detected_convertible = convertible_detector<To, void, Op, Args...>::value;

}  // namespace harness::impl
