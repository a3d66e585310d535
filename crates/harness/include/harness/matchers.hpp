#pragma once

#include "harness/language.hpp"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "harness/check.hpp"
#include "harness/compare.hpp"
#include "harness/near.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

// Matchers: `check_that(value, matcher)` and `expect_that(value, matcher)`. A matcher is any type
// with `bool matches(const T&) const` and `std::string describe() const`; the description says in
// words what a matching value is ("a string containing "fox"", "each element > 0"). A matcher may
// also have `std::string explain(const T&) const`, which says why a value did not match (which
// element, its size): the report adds it under the value. Where a matcher is expected, a plain
// value means "equal to that value".
namespace harness {

namespace impl {

template <class M>
using describe_member_t = decltype(std::declval<const M&>().describe());

template <class M>
inline constexpr bool matcher = detected_convertible<std::string, describe_member_t, M>;

template <class M, class T>
using explain_member_t = decltype(std::declval<const M&>().explain(std::declval<const T&>()));

std::string matcher_message(bool fatal, std::string_view expected, std::string_view actual,
                            std::string_view explanation, std::string_view message);
std::string element_mismatch(std::size_t index, std::string_view element,
                             std::string_view description, std::string_view why);
/// "it has 2 elements, not 3".
std::string size_mismatch(std::size_t size, std::size_t expected);
bool text_contains(std::string_view text, std::string_view part) noexcept;
bool regex_matches(std::string_view text, std::string_view pattern);

template <class M, class T>
std::string explain(const M& m, const T& value) {
  if constexpr (detected<explain_member_t, M, T>) {
    return std::string(m.explain(value));
  } else {
    return {};
  }
}

/// A string-like value as a view, for the string matchers.
template <class T>
std::string_view text_of(const T& value) {
  static_assert(narrow_string<T>, "this matcher takes a string");
  return std::string_view(value);
}

template <class T>
using size_member_t = decltype(std::declval<const T&>().size());

template <class T>
std::size_t size_of(const T& value) {
  if constexpr (narrow_string<T>) {
    return std::string_view(value).size();
  } else if constexpr (detected<size_member_t, T>) {
    return static_cast<std::size_t>(value.size());
  } else {
    return static_cast<std::size_t>(std::distance(std::begin(value), std::end(value)));
  }
}

template <relation Op, class V>
struct relation_matcher {
  V expected;

  template <class T>
  bool matches(const T& value) const {
    return holds<Op>(value, expected);
  }
  [[nodiscard]] std::string describe() const {
    constexpr std::string_view symbols[] = {"== ", "!= ", "< ", "<= ", "> ", ">= "};
    return std::string(symbols[static_cast<std::size_t>(Op)]) + printed(expected);
  }
};

/// A matcher as it is, or a plain value as "equal to it".
template <class X>
auto as_matcher(X&& x) {
  if constexpr (matcher<impl::remove_cvref_t<X>>) {
    return impl::remove_cvref_t<X>(std::forward<X>(x));
  } else if constexpr (narrow_string<impl::remove_cvref_t<X>>) {
    // Owned, so that a matcher built from a temporary string outlives it.
    return relation_matcher<relation::eq, std::string>{std::string(std::string_view(x))};
  } else {
    return relation_matcher<relation::eq, std::decay_t<X>>{std::forward<X>(x)};
  }
}

template <class X>
using matcher_for = decltype(as_matcher(std::declval<X>()));

struct substring_matcher {
  std::string part;
  template <class T>
  bool matches(const T& value) const {
    static_assert(narrow_string<T>,
                  "contains(text) looks for a substring; for an element of a range of strings "
                  "write contains(eq(text))");
    return text_contains(std::string_view(value), part);
  }
  [[nodiscard]] std::string describe() const {
    return "a string containing " + harness::quoted(part);
  }
};

template <class M>
struct element_matcher {
  M inner;
  template <class T>
  bool matches(const T& range) const {
    for (const auto& element : range) {
      if (inner.matches(element)) {
        return true;
      }
    }
    return false;
  }
  [[nodiscard]] std::string describe() const {
    return "a range containing an element " + inner.describe();
  }
};

struct prefix_matcher {
  std::string prefix;
  template <class T>
  bool matches(const T& value) const {
    const std::string_view text = text_of(value);
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
  }
  [[nodiscard]] std::string describe() const {
    return "a string starting with " + harness::quoted(prefix);
  }
};

struct suffix_matcher {
  std::string suffix;
  template <class T>
  bool matches(const T& value) const {
    const std::string_view text = text_of(value);
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  }
  [[nodiscard]] std::string describe() const {
    return "a string ending with " + harness::quoted(suffix);
  }
};

struct regex_matcher {
  std::string pattern;
  template <class T>
  bool matches(const T& value) const {
    return regex_matches(text_of(value), pattern);
  }
  [[nodiscard]] std::string describe() const {
    return "a string matching the regular expression " + harness::quoted(pattern);
  }
};

struct empty_matcher {
  template <class T>
  bool matches(const T& value) const {
    return size_of(value) == 0;
  }
  [[nodiscard]] std::string describe() const { return "empty"; }
  template <class T>
  std::string explain(const T& value) const {
    return "its size is " + std::to_string(size_of(value));
  }
};

template <class M>
struct size_matcher {
  M size;
  template <class T>
  bool matches(const T& value) const {
    return size.matches(size_of(value));
  }
  [[nodiscard]] std::string describe() const { return "a size " + size.describe(); }
  template <class T>
  std::string explain(const T& value) const {
    return "its size is " + std::to_string(size_of(value));
  }
};

template <class M>
struct each_matcher {
  M inner;
  template <class T>
  bool matches(const T& range) const {
    for (const auto& element : range) {
      if (!inner.matches(element)) {
        return false;
      }
    }
    return true;
  }
  [[nodiscard]] std::string describe() const { return "each element " + inner.describe(); }
  template <class T>
  std::string explain(const T& range) const {
    std::size_t index = 0;
    for (const auto& element : range) {
      if (!inner.matches(element)) {
        return element_mismatch(index, printed(element), inner.describe(),
                                impl::explain(inner, element));
      }
      ++index;
    }
    return {};
  }
};

template <class... M>
struct elements_matcher {
  std::tuple<M...> inner;

  [[nodiscard]] std::string describe() const {
    return std::apply(
        [](const auto&... each) {
          std::string text = "elements [";
          std::size_t index = 0;
          ((text += (index++ == 0 ? "" : ", ") + each.describe()), ...);
          return text + "]";
        },
        inner);
  }

  /// The index of the first element that does not match, the size when they all do, or the
  /// size plus one when the sizes differ.
  template <class T>
  std::size_t first_mismatch(const T& range) const {
    constexpr std::size_t count = sizeof...(M);
    if (size_of(range) != count) {
      return count + 1;
    }
    auto element = std::begin(range);
    std::size_t index = 0;
    std::size_t found = count;
    std::apply(
        [&](const auto&... each) {
          ((found == count && !each.matches(*element) ? void(found = index) : void(), ++element,
            ++index),
           ...);
        },
        inner);
    return found;
  }

  template <class T>
  bool matches(const T& range) const {
    return first_mismatch(range) == sizeof...(M);
  }

  template <class T>
  std::string explain(const T& range) const {
    const std::size_t index = first_mismatch(range);
    if (index == sizeof...(M)) {
      return {};
    }
    if (index > sizeof...(M)) {
      return size_mismatch(size_of(range), sizeof...(M));
    }
    std::string why;
    auto element = std::next(std::begin(range), static_cast<std::ptrdiff_t>(index));
    std::size_t at = 0;
    std::apply(
        [&](const auto&... each) {
          ((at++ == index ? void(why = element_mismatch(index, printed(*element), each.describe(),
                                                        impl::explain(each, *element)))
                          : void()),
           ...);
        },
        inner);
    return why;
  }
};

/// Pairs matchers with elements, each with one other (Kuhn's augmenting paths: the ranges of a
/// test are small). Returns the first matcher (by index) left without an element, or the number
/// of matchers when every one found its own.
std::size_t unmatched_matcher(const std::vector<std::vector<bool>>& fits);

template <class... M>
struct unordered_elements_matcher {
  std::tuple<M...> inner;

  [[nodiscard]] std::string describe() const {
    return std::apply(
        [](const auto&... each) {
          std::string text = "elements in any order [";
          std::size_t index = 0;
          ((text += (index++ == 0 ? "" : ", ") + each.describe()), ...);
          return text + "]";
        },
        inner);
  }

  template <class T>
  std::vector<std::vector<bool>> fits(const T& range) const {
    std::vector<std::vector<bool>> table;
    std::apply(
        [&](const auto&... each) {
          (
              [&] {
                std::vector<bool> row;
                for (const auto& element : range) {
                  row.push_back(each.matches(element));
                }
                table.push_back(std::move(row));
              }(),
              ...);
        },
        inner);
    return table;
  }

  template <class T>
  bool matches(const T& range) const {
    return size_of(range) == sizeof...(M) && unmatched_matcher(fits(range)) == sizeof...(M);
  }

  template <class T>
  std::string explain(const T& range) const {
    if (size_of(range) != sizeof...(M)) {
      return size_mismatch(size_of(range), sizeof...(M));
    }
    const std::size_t index = unmatched_matcher(fits(range));
    std::string why;
    std::size_t at = 0;
    std::apply(
        [&](const auto&... each) {
          ((at++ == index ? void(why = "no element is left for " + each.describe()) : void()), ...);
        },
        inner);
    return why;
  }
};

template <class... M>
struct all_of_matcher {
  std::tuple<M...> inner;
  template <class T>
  bool matches(const T& value) const {
    return std::apply([&](const auto&... each) { return (each.matches(value) && ...); }, inner);
  }
  [[nodiscard]] std::string describe() const {
    return std::apply(
        [](const auto&... each) {
          std::string text;
          std::size_t index = 0;
          ((text += (index++ == 0 ? "(" : " and ") + each.describe()), ...);
          return text + ")";
        },
        inner);
  }
};

template <class... M>
struct any_of_matcher {
  std::tuple<M...> inner;
  template <class T>
  bool matches(const T& value) const {
    return std::apply([&](const auto&... each) { return (each.matches(value) || ...); }, inner);
  }
  [[nodiscard]] std::string describe() const {
    return std::apply(
        [](const auto&... each) {
          std::string text;
          std::size_t index = 0;
          ((text += (index++ == 0 ? "(" : " or ") + each.describe()), ...);
          return text + ")";
        },
        inner);
  }
};

template <class M>
struct not_matcher {
  M inner;
  template <class T>
  bool matches(const T& value) const {
    return !inner.matches(value);
  }
  [[nodiscard]] std::string describe() const { return "not " + inner.describe(); }
};

struct near_matcher {
  double target;
  double tolerance;
  template <class T>
  bool matches(const T& value) const {
    return near_absolute(static_cast<double>(value), target, tolerance);
  }
  [[nodiscard]] std::string describe() const {
    return "a value within " + printed(tolerance) + " of " + printed(target);
  }
};

template <class T, class M>
std::string matcher_failure(bool fatal, const T& value, const M& m, std::string_view message) {
  return matcher_message(fatal, m.describe(), printed(value), explain(m, value), message);
}

}  // namespace impl

/// Equal to `value` (`== value`); `ne`, `lt`, `le`, `gt`, `ge` likewise. Integers compare by
/// value whatever their signedness, as in check_eq.
template <class V>
auto eq(V value) {
  return impl::as_matcher(std::move(value));
}
template <class V>
impl::relation_matcher<impl::relation::ne, V> ne(V value) {
  return {std::move(value)};
}
template <class V>
impl::relation_matcher<impl::relation::lt, V> lt(V value) {
  return {std::move(value)};
}
template <class V>
impl::relation_matcher<impl::relation::le, V> le(V value) {
  return {std::move(value)};
}
template <class V>
impl::relation_matcher<impl::relation::gt, V> gt(V value) {
  return {std::move(value)};
}
template <class V>
impl::relation_matcher<impl::relation::ge, V> ge(V value) {
  return {std::move(value)};
}

/// A string containing `part`.
inline impl::substring_matcher contains(std::string_view part) {
  return {std::string(part)};
}
inline impl::substring_matcher contains(const char* part) {
  return {std::string(part)};
}

/// A range with an element that matches `element` (a matcher, or a value it must equal).
template <class X, std::enable_if_t<!impl::narrow_string<impl::remove_cvref_t<X>>, int> = 0>
impl::element_matcher<impl::matcher_for<X>> contains(X&& element) {
  return {impl::as_matcher(std::forward<X>(element))};
}

/// A string that starts with `prefix`.
inline impl::prefix_matcher starts_with(std::string_view prefix) {
  return {std::string(prefix)};
}

/// A string that ends with `suffix`.
inline impl::suffix_matcher ends_with(std::string_view suffix) {
  return {std::string(suffix)};
}

/// A string that `pattern` (ECMAScript grammar) matches as a whole.
inline impl::regex_matcher matches_regex(std::string_view pattern) {
  return {std::string(pattern)};
}

/// An empty string or range.
inline impl::empty_matcher is_empty() {
  return {};
}

/// A string or range whose size matches `size` (a matcher, or the size it must equal).
template <class X>
impl::size_matcher<impl::matcher_for<X>> size_is(X&& size) {
  return {impl::as_matcher(std::forward<X>(size))};
}

/// A range whose elements, in order, match these (matchers, or values they must equal).
template <class... X>
impl::elements_matcher<impl::matcher_for<X>...> elements_are(X&&... elements) {
  return {{impl::as_matcher(std::forward<X>(elements))...}};
}

/// A range whose elements match these in some order, each element matching its own.
template <class... X>
impl::unordered_elements_matcher<impl::matcher_for<X>...> unordered_elements_are(X&&... elements) {
  return {{impl::as_matcher(std::forward<X>(elements))...}};
}

/// A range whose every element matches `element`.
template <class X>
impl::each_matcher<impl::matcher_for<X>> each(X&& element) {
  return {impl::as_matcher(std::forward<X>(element))};
}

/// A value that matches every one of these.
template <class... X>
impl::all_of_matcher<impl::matcher_for<X>...> all_of(X&&... matchers) {
  return {{impl::as_matcher(std::forward<X>(matchers))...}};
}

/// A value that matches at least one of these.
template <class... X>
impl::any_of_matcher<impl::matcher_for<X>...> any_of(X&&... matchers) {
  return {{impl::as_matcher(std::forward<X>(matchers))...}};
}

/// A value that does not match `m`.
template <class X>
impl::not_matcher<impl::matcher_for<X>> not_(X&& m) {
  return {impl::as_matcher(std::forward<X>(m))};
}

/// A number within `tolerance` of `target` (|value - target| <= tolerance; never a NaN).
inline impl::near_matcher near(double target, double tolerance) {
  return {target, tolerance};
}

/// Stops the test unless `value` matches `m`; the report says what was expected in words, shows
/// the value and, for a range, which element failed and why.
template <class T, class M>
void check_that(const T& value, const M& m, std::string_view message = {},
                source_location where = source_location::current()) {
  static_assert(impl::matcher<M>,
                "check_that needs a matcher: `bool matches(const T&) const` "
                "and `std::string describe() const`");
  if (HARNESS_IMPL_UNLIKELY(!m.matches(value))) {
    harness::fail(impl::matcher_failure(true, value, m, message), where);
  }
}

/// Records a failure unless `value` matches `m` and lets the test go on; returns whether it did.
template <class T, class M>
bool expect_that(const T& value, const M& m, std::string_view message = {},
                 source_location where = source_location::current()) {
  static_assert(impl::matcher<M>,
                "expect_that needs a matcher: `bool matches(const T&) const` "
                "and `std::string describe() const`");
  if (HARNESS_IMPL_UNLIKELY(!m.matches(value))) {
    return harness::expect(false, impl::matcher_failure(false, value, m, message), where);
  }
  return true;
}

}  // namespace harness
