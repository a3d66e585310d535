#pragma once

#include "harness/language.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "harness/check.hpp"
#include "harness/compare.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

// HARNESS_CHECK(expression) and HARNESS_EXPECT(expression): the report names the expression as
// written and, for a comparison, both values as check_eq shows them. The expression is taken
// apart by `decomposer{} <= expression`: `<=` binds more loosely than arithmetic and more tightly
// than `==` and `!=`, and groups left to right with the other relational operators, so the left
// operand is captured first and the comparison that follows is recorded with both of its values.
namespace harness::impl {

/// The report of a decomposed expression that did not hold: "check failed: TEXT" or
/// "expect failed: TEXT", then the values.
std::string expression_message(bool fatal, std::string_view text, const comparison_text* values,
                               std::string_view message);

/// The outcome of a comparison written in the expression, with its operands kept for the report.
template <relation Op, class A, class B>
struct binary_expression {
  const A& left;
  const B& right;
  bool result;

  [[nodiscard]] comparison_text values() const { return describe_comparison(left, right); }

  // `a == b == c` and `a < b < c` do not mean what they say: refuse them.
  template <class C>
  friend void operator==(binary_expression&&, const C&) = delete;
  template <class C>
  friend void operator!=(binary_expression&&, const C&) = delete;
  template <class C>
  friend void operator&&(binary_expression&&, const C&) = delete;
  template <class C>
  friend void operator||(binary_expression&&, const C&) = delete;
};

/// The left operand, or the whole expression when no comparison follows.
template <class A>
struct expression_start {
  const A& value;

  template <class B>
  friend binary_expression<relation::eq, A, B> operator==(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::eq>(left.value, right)};
  }
  template <class B>
  friend binary_expression<relation::ne, A, B> operator!=(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::ne>(left.value, right)};
  }
  template <class B>
  friend binary_expression<relation::lt, A, B> operator<(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::lt>(left.value, right)};
  }
  template <class B>
  friend binary_expression<relation::le, A, B> operator<=(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::le>(left.value, right)};
  }
  template <class B>
  friend binary_expression<relation::gt, A, B> operator>(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::gt>(left.value, right)};
  }
  template <class B>
  friend binary_expression<relation::ge, A, B> operator>=(expression_start&& left, const B& right) {
    return {left.value, right, holds<relation::ge>(left.value, right)};
  }

  // `a && b` and `a || b` would lose their short circuit here: write them in parentheses.
  template <class B>
  friend void operator&&(expression_start&&, const B&) = delete;
  template <class B>
  friend void operator||(expression_start&&, const B&) = delete;
};

struct decomposer {
  template <class A>
  friend expression_start<A> operator<=(decomposer, const A& value) {
    return {value};
  }
};

template <class A>
bool expression_holds(const expression_start<A>& whole) {
  return static_cast<bool>(whole.value);
}

template <relation Op, class A, class B>
bool expression_holds(const binary_expression<Op, A, B>& comparison) {
  return comparison.result;
}

/// The values a failed expression shows: both operands of a comparison; the value of a lone
/// operand that is not a bool.
template <class A>
std::string expression_failure(bool fatal, std::string_view text, const expression_start<A>& whole,
                               std::string_view message) {
  if constexpr (std::is_same_v<std::remove_cv_t<A>, bool>) {
    return expression_message(fatal, text, nullptr, message);
  } else {
    const comparison_text value{printed(whole.value), {}, {}};
    return expression_message(fatal, text, &value, message);
  }
}

template <relation Op, class A, class B>
std::string expression_failure(bool fatal, std::string_view text,
                               const binary_expression<Op, A, B>& comparison,
                               std::string_view message) {
  const comparison_text values = comparison.values();
  return expression_message(fatal, text, &values, message);
}

/// Past the string or character literal whose opening quote is at `at`.
constexpr std::size_t skip_quoted(std::string_view text, std::size_t at) noexcept {
  const char quote = text[at];
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == quote) {
      return at + 1;
    }
  }
  return text.size();
}

/// Past the raw string literal whose opening quote is at `at`: `"delimiter(...)delimiter"`.
constexpr std::size_t skip_raw(std::string_view text, std::size_t at) noexcept {
  const std::size_t open = text.find('(', at);
  if (open == std::string_view::npos) {
    return text.size();
  }
  const std::string_view delimiter = text.substr(at + 1, open - at - 1);
  for (std::size_t close = text.find(')', open); close != std::string_view::npos;
       close = text.find(')', close + 1)) {
    if (text.substr(close + 1, delimiter.size()) == delimiter &&
        close + 1 + delimiter.size() < text.size() && text[close + 1 + delimiter.size()] == '"') {
      return close + delimiter.size() + 2;
    }
  }
  return text.size();
}

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

constexpr bool is_identifier_char(char c) noexcept {
  return c == '_' || is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// The text of the first argument in `arguments`, a macro's arguments as `#__VA_ARGS__` spells
/// them: up to the first comma outside parentheses and literals, where the preprocessor splits
/// them, without the space before that comma. For HARNESS_CHECK in C++17 (see below).
constexpr std::string_view first_macro_argument(std::string_view arguments) noexcept {
  std::size_t depth = 0;
  std::size_t at = 0;
  while (at < arguments.size()) {
    const char c = arguments[at];
    if (c == ',' && depth == 0) {
      break;
    }
    if (c == '(' || c == ')') {
      depth = c == '(' ? depth + 1 : (depth == 0 ? 0 : depth - 1);
      ++at;
    } else if (is_digit(c) ||
               (c == '.' && at + 1 < arguments.size() && is_digit(arguments[at + 1]))) {
      // A number, whose ' are digit separators and whose exponent may have a sign.
      for (++at; at < arguments.size(); ++at) {
        const char d = arguments[at];
        const char before = arguments[at - 1];
        const bool exponent_sign = (d == '+' || d == '-') && (before == 'e' || before == 'E' ||
                                                              before == 'p' || before == 'P');
        if (!exponent_sign && !is_identifier_char(d) && d != '.' && d != '\'') {
          break;
        }
      }
    } else if (is_identifier_char(c)) {
      const std::size_t start = at;
      while (at < arguments.size() && is_identifier_char(arguments[at])) {
        ++at;
      }
      const std::string_view word = arguments.substr(start, at - start);
      if (at < arguments.size() && arguments[at] == '"' &&
          (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
        at = skip_raw(arguments, at);
      }
    } else if (c == '"' || c == '\'') {
      at = skip_quoted(arguments, at);
    } else {
      ++at;
    }
  }
  std::string_view first = arguments.substr(0, at);
  while (!first.empty() && first.back() == ' ') {
    first.remove_suffix(1);
  }
  return first;
}

/// Stops the test unless the decomposed expression holds. Compatibility macros of other runners
/// call it with their own spelling of the expression.
template <class Expression>
void check_expression(const Expression& expression, std::string_view text, std::string_view message,
                      source_location where) {
  if (HARNESS_IMPL_UNLIKELY(!expression_holds(expression))) {
    harness::fail(expression_failure(true, text, expression, message), where);
  }
}

/// Records a failure unless the decomposed expression holds; returns whether it held.
template <class Expression>
bool expect_expression(const Expression& expression, std::string_view text,
                       std::string_view message, source_location where) {
  if (HARNESS_IMPL_UNLIKELY(!expression_holds(expression))) {
    return harness::expect(false, expression_failure(false, text, expression, message), where);
  }
  return true;
}

}  // namespace harness::impl

// `decomposer{} <= a == b` is the grouping g++ warns about (-Wparentheses), on purpose here; a
// pragma is allowed only among statements, hence the lambda. `text` is a constant expression,
// held in a constant so that it is worked out when the program is compiled, not at every check.
#define HARNESS_IMPL_DECOMPOSED(function, text, expression, ...)                              \
  [&] {                                                                                       \
    static constexpr ::std::string_view harness_text = text;                                  \
    _Pragma("GCC diagnostic push")                                                            \
        _Pragma("GCC diagnostic ignored \"-Wparentheses\"") return ::harness::impl::function( \
            ::harness::impl::decomposer{} <= expression, harness_text,                        \
            ::std::string_view{__VA_ARGS__}, ::harness::source_location::current());          \
    _Pragma("GCC diagnostic pop")                                                             \
  }()

#if !HARNESS_IMPL_CXX20
// C++17 has no __VA_OPT__ and wants an argument for every `...`: the macros take all their
// arguments as `...`, spell them out whole and cut the expression's text from that spelling.
#define HARNESS_IMPL_DECOMPOSED_17(function, arguments, expression, ...)                          \
  HARNESS_IMPL_DECOMPOSED(function, ::harness::impl::first_macro_argument(arguments), expression, \
                          HARNESS_IMPL_FIRST(__VA_ARGS__, ~))
#endif

/// Stops the test unless `expression` holds; the report names the expression as written and, for
/// a comparison (==, !=, <, <=, >, >=), shows both values as check_eq does. An optional second
/// argument is the message, as for `harness::check`. Write `&&` and `||` inside parentheses, and
/// braces with commas too (`v == (std::vector<int>{1, 2})`): the commas would split the macro's
/// arguments.
#if HARNESS_IMPL_CXX20
#define HARNESS_CHECK(expression, ...) \
  HARNESS_IMPL_DECOMPOSED(check_expression, #expression, expression __VA_OPT__(, ) __VA_ARGS__)
#else
#define HARNESS_CHECK(...) HARNESS_IMPL_DECOMPOSED_17(check_expression, #__VA_ARGS__, __VA_ARGS__, )
#endif

/// Records a failure unless `expression` holds and lets the test go on; the report is that of
/// HARNESS_CHECK. Evaluates to whether the expression held.
#if HARNESS_IMPL_CXX20
#define HARNESS_EXPECT(expression, ...) \
  HARNESS_IMPL_DECOMPOSED(expect_expression, #expression, expression __VA_OPT__(, ) __VA_ARGS__)
#else
#define HARNESS_EXPECT(...) \
  HARNESS_IMPL_DECOMPOSED_17(expect_expression, #__VA_ARGS__, __VA_ARGS__, )
#endif
