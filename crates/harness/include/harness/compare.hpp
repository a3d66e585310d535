#pragma once

#include "harness/language.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "harness/print.hpp"
#include "harness/source_location.hpp"

// Comparisons that show both values when they fail. `check_…` stops the test; `expect_…` records
// the failure, lets the test go on and returns whether the comparison held. Two integers or
// characters compare by value whatever their signedness (`check_eq(items.size(), 3)` needs no
// cast); two C strings compare by content.
namespace harness {

namespace impl {

enum class relation : unsigned char { eq, ne, lt, le, gt, ge };

/// Both operands as a failure message shows them.
struct comparison_text {
  std::string left;
  std::string right;
  std::string difference;  // where two strings or ranges first differ, or empty
};

[[noreturn]] void raise_comparison(relation op, const comparison_text& text,
                                   std::string_view message, source_location where);
bool record_comparison(relation op, const comparison_text& text, std::string_view message,
                       source_location where);

/// The order of two C strings by content (a null pointer before every string): <0, 0 or >0.
int c_text_order(const char* left, const char* right) noexcept;

template <relation Op, class A, class B>
bool apply_relation(const A& left, const B& right) {
  if constexpr (Op == relation::eq) {
    return static_cast<bool>(left == right);
  } else if constexpr (Op == relation::ne) {
    return static_cast<bool>(left != right);
  } else if constexpr (Op == relation::lt) {
    return static_cast<bool>(left < right);
  } else if constexpr (Op == relation::le) {
    return static_cast<bool>(left <= right);
  } else if constexpr (Op == relation::gt) {
    return static_cast<bool>(left > right);
  } else {
    return static_cast<bool>(left >= right);
  }
}

template <relation Op, class A, class B>
bool holds(const A& left, const B& right) {
  if constexpr (integer_like<A> && integer_like<B>) {
    const auto l = as_integer(left);
    const auto r = as_integer(right);
    if constexpr (Op == relation::eq) {
      return integer_equal(l, r);
    } else if constexpr (Op == relation::ne) {
      return !integer_equal(l, r);
    } else if constexpr (Op == relation::lt) {
      return integer_less(l, r);
    } else if constexpr (Op == relation::le) {
      return !integer_less(r, l);
    } else if constexpr (Op == relation::gt) {
      return integer_less(r, l);
    } else {
      return !integer_less(l, r);
    }
  } else if constexpr (integer_like<A> && std::is_floating_point_v<B>) {
    // The conversion the language makes, said out loud for the caller's -Wconversion.
    return apply_relation<Op>(static_cast<B>(left), right);
  } else if constexpr (std::is_floating_point_v<A> && integer_like<B>) {
    return apply_relation<Op>(left, static_cast<A>(right));
  } else if constexpr (c_text<A> && c_text<B>) {
    return apply_relation<Op>(c_text_order(left, right), 0);
  } else {
    return apply_relation<Op>(left, right);
  }
}

template <class A, class B>
comparison_text describe_comparison(const A& left, const B& right) {
  return {printed(left), printed(right), first_difference(left, right)};
}

template <class A, class B>
[[noreturn, gnu::cold, gnu::noinline]] void comparison_failed(relation op, const A& left,
                                                              const B& right,
                                                              std::string_view message,
                                                              source_location where) {
  raise_comparison(op, describe_comparison(left, right), message, where);
}

template <class A, class B>
[[gnu::cold, gnu::noinline]] bool comparison_missed(relation op, const A& left, const B& right,
                                                    std::string_view message,
                                                    source_location where) {
  return record_comparison(op, describe_comparison(left, right), message, where);
}

template <relation Op, class A, class B>
inline void check_relation(const A& left, const B& right, std::string_view message,
                           source_location where) {
  if (HARNESS_IMPL_UNLIKELY(!holds<Op>(left, right))) {
    comparison_failed(Op, left, right, message, where);
  }
}

template <relation Op, class A, class B>
inline bool expect_relation(const A& left, const B& right, std::string_view message,
                            source_location where) {
  if (HARNESS_IMPL_UNLIKELY(!holds<Op>(left, right))) {
    return comparison_missed(Op, left, right, message, where);
  }
  return true;
}

}  // namespace impl

/// Stops the test unless `left == right`; the failure shows both values.
template <class A, class B>
void check_eq(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::eq>(left, right, message, where);
}

/// Stops the test unless `left != right`.
template <class A, class B>
void check_ne(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::ne>(left, right, message, where);
}

/// Stops the test unless `left < right`.
template <class A, class B>
void check_lt(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::lt>(left, right, message, where);
}

/// Stops the test unless `left <= right`.
template <class A, class B>
void check_le(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::le>(left, right, message, where);
}

/// Stops the test unless `left > right`.
template <class A, class B>
void check_gt(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::gt>(left, right, message, where);
}

/// Stops the test unless `left >= right`.
template <class A, class B>
void check_ge(const A& left, const B& right, std::string_view message = {},
              source_location where = source_location::current()) {
  impl::check_relation<impl::relation::ge>(left, right, message, where);
}

/// Records a failure unless `left == right` and lets the test go on; returns whether it held.
template <class A, class B>
bool expect_eq(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::eq>(left, right, message, where);
}

/// Records a failure unless `left != right`.
template <class A, class B>
bool expect_ne(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::ne>(left, right, message, where);
}

/// Records a failure unless `left < right`.
template <class A, class B>
bool expect_lt(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::lt>(left, right, message, where);
}

/// Records a failure unless `left <= right`.
template <class A, class B>
bool expect_le(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::le>(left, right, message, where);
}

/// Records a failure unless `left > right`.
template <class A, class B>
bool expect_gt(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::gt>(left, right, message, where);
}

/// Records a failure unless `left >= right`.
template <class A, class B>
bool expect_ge(const A& left, const B& right, std::string_view message = {},
               source_location where = source_location::current()) {
  return impl::expect_relation<impl::relation::ge>(left, right, message, where);
}

}  // namespace harness
