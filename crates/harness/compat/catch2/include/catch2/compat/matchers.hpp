/*
 * Turns a matcher expression into a harness assertion. Factories such as Equals build a matcher
 * that owns its expected value, the operators && || ! wrap copies of matchers into a tree, and
 * adapt lends the finished tree to the harness through matches() and describe(). The _THROWS_WITH
 * macros take another path: throws_with runs the statement, takes the message of what it threw and
 * puts it to the matcher directly. In both paths a flag or function name picked by the macro
 * separates the REQUIRE form from the CHECK form.
 */
#pragma once

// Catch2's matchers on the harness's check_that: REQUIRE_THAT and CHECK_THAT, the string matchers
// (Equals, Contains / ContainsSubstring, StartsWith, EndsWith, Matches), the vector matchers
// (Contains, VectorContains, Equals, UnorderedEquals), their combinations with && || !, and a
// user's own matcher derived from MatcherBase<T>. The report says in words what was expected and
// shows the value.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "catch2/compat/assertions.hpp"
#include "harness/check.hpp"
#include "harness/matchers.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

namespace Catch {

// An unscoped enum inside a struct lets callers write CaseSensitive::No while parameters have the
// type CaseSensitive::Choice.
struct CaseSensitive {
  enum Choice { Yes, No };
};

namespace Matchers {

/// What every matcher is: a description of what it accepts.
class MatcherUntypedBase {
 public:
  MatcherUntypedBase() = default;
  MatcherUntypedBase(const MatcherUntypedBase&) = default;
  // Spelled out because the declared destructor would otherwise suppress the implicit move.
  MatcherUntypedBase(MatcherUntypedBase&&) = default;
  virtual ~MatcherUntypedBase() = default;
  [[nodiscard]] virtual std::string describe() const = 0;
  [[nodiscard]] std::string toString() const { return describe(); }

 protected:
  // Protected, so that assigning through two base references, which would copy only the base part,
  // does not compile outside derived classes.
  MatcherUntypedBase& operator=(const MatcherUntypedBase&) = default;
  MatcherUntypedBase& operator=(MatcherUntypedBase&&) = default;
};

/// The base of a matcher of T's: `bool match(const T&) const` and `std::string describe() const`.
template <class T>
class MatcherBase : public MatcherUntypedBase {
 public:
  // Not a template, so an argument of another type is converted first: a string literal tested by
  // a MatcherBase<std::string> becomes a temporary std::string.
  [[nodiscard]] virtual bool match(const T& arg) const = 0;
};

/// Catch2 v3's base of a matcher whose `match` is a template.
class MatcherGenericBase : public MatcherUntypedBase {};

namespace Impl {
using Matchers::MatcherBase;
using Matchers::MatcherUntypedBase;
}  // namespace Impl

}  // namespace Matchers

using Matchers::Impl::MatcherBase;

namespace compat {

// False for non-class types such as int or const char*, which keeps the operators below away from
// the built-in && || !. M must be a complete type.
template <class M>
inline constexpr bool is_matcher = std::is_base_of_v<Matchers::MatcherUntypedBase, M>;

// match is a template rather than an override, so a combination accepts each type that both of its
// sides accept. The sides are held by value, since they are often temporaries.
template <class L, class R>
class all_of : public Matchers::MatcherUntypedBase {
 public:
  all_of(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    // The right side is not asked once the left has refused.
    return left_.match(value) && right_.match(value);
  }
  [[nodiscard]] std::string describe() const override {
    // The parentheses show the grouping: a && b || c is described as "((a and b) or c)".
    return "(" + left_.describe() + " and " + right_.describe() + ")";
  }

 private:
  L left_;
  R right_;
};

template <class L, class R>
class any_of : public Matchers::MatcherUntypedBase {
 public:
  any_of(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    return left_.match(value) || right_.match(value);
  }
  [[nodiscard]] std::string describe() const override {
    return "(" + left_.describe() + " or " + right_.describe() + ")";
  }

 private:
  L left_;
  R right_;
};

template <class M>
class none_of : public Matchers::MatcherUntypedBase {
 public:
  explicit none_of(M inner) : inner_(std::move(inner)) {}
  template <class T>
  bool match(const T& value) const {
    return !inner_.match(value);
  }
  // Needs no parentheses of its own, as a combined inner matcher brings them: !(a || b) gives "not
  // (a or b)".
  [[nodiscard]] std::string describe() const override { return "not " + inner_.describe(); }

 private:
  M inner_;
};

/// A Catch2 matcher as the harness's check_that takes one.
template <class M>
struct adapted {
  // Borrowed, not owned: the matcher must outlive this object. In the _THAT macros a temporary
  // matcher lives to the end of the full expression, which includes the harness call.
  const M& inner;
  template <class T>
  bool matches(const T& value) const {
    return inner.match(value);
  }
  [[nodiscard]] std::string describe() const { return inner.describe(); }
};

template <class M>
adapted<M> adapt(const M& matcher) {
  // Stops a plain value, as in CHECK_THAT(x, 5), with a readable message.
  static_assert(is_matcher<M>,
                "REQUIRE_THAT and CHECK_THAT take a Catch2 matcher (derived from "
                "Catch::Matchers::MatcherBase<T>); for a plain value write REQUIRE(a == b)");
  return {matcher};
}

// Returns a copy of the text, in lower case when sensitivity is No. It goes byte by byte, so in
// the default "C" locale only A to Z change.
inline std::string folded(std::string_view text, CaseSensitive::Choice sensitivity) {
  std::string out(text);
  if (sensitivity == CaseSensitive::No) {
    for (char& c : out) {
      // std::tolower is undefined for negative values other than EOF, and a plain char above 127
      // may be negative; hence the step through unsigned char.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// The order is tied to words[] in string_matcher::describe, which is indexed by these values.
enum class text_relation : unsigned char { equals, contains, starts_with, ends_with, matches };

class string_matcher : public Matchers::MatcherBase<std::string> {
 public:
  // Copies expected into a string of its own, so the view need not outlive the constructor call.
  string_matcher(text_relation relation, std::string_view expected,
                 CaseSensitive::Choice sensitivity)
      : relation_(relation), expected_(expected), sensitivity_(sensitivity) {}

  [[nodiscard]] bool match(const std::string& arg) const override {
    const std::string text = folded(arg, sensitivity_);
    const std::string part = folded(expected_, sensitivity_);
    switch (relation_) {
      case text_relation::equals:
        return text == part;
      case text_relation::contains:
        // An empty part is found at position 0, so it matches each text.
        return text.find(part) != std::string::npos;
      case text_relation::starts_with:
        // compare cuts the range at the end of the text, so a text shorter than the part is simply
        // unequal: "ab" does not start with "abc".
        return text.compare(0, part.size(), part) == 0;
      case text_relation::ends_with:
        // The size test must come first, or the subtraction would wrap around. For "hello" and
        // "lo" the comparison starts at 5 - 2 = 3.
        return text.size() >= part.size() &&
               text.compare(text.size() - part.size(), part.size(), part) == 0;
      case text_relation::matches:
        break;
    }
    // Only the regular expression relation gets here. Its matching call takes no case option, so
    // No is refused when matching instead of being ignored.
    if (sensitivity_ == CaseSensitive::No) {
      ::harness::fail(
          "Matches(pattern, CaseSensitive::No) is not mapped by harness::catch2_compat: write the "
          "pattern to accept either case");
    }
    // Gets the unfolded strings, because lower case can change a pattern's meaning: \D would
    // become \d.
    return ::harness::impl::regex_matches(arg, expected_);
  }

  [[nodiscard]] std::string describe() const override {
    constexpr std::string_view words[] = {"a string equal to ", "a string containing ",
                                          "a string starting with ", "a string ending with ",
                                          "a string matching the regular expression "};
    // Shows the expected text as the caller wrote it, not folded.
    return std::string(words[static_cast<std::size_t>(relation_)]) + ::harness::quoted(expected_) +
           (sensitivity_ == CaseSensitive::No ? " (case insensitive)" : "");
  }

 private:
  text_relation relation_;
  std::string expected_;
  CaseSensitive::Choice sensitivity_;
};

// The first two relations match by the same rule and differ only in how they are described.
enum class vector_relation : unsigned char { contains_element, contains_all, equals, unordered };

template <class T>
class vector_matcher : public Matchers::MatcherBase<std::vector<T>> {
 public:
  vector_matcher(vector_relation relation, std::vector<T> expected)
      : relation_(relation), expected_(std::move(expected)) {}

  [[nodiscard]] bool match(const std::vector<T>& arg) const override {
    const auto in_arg = [&](const T& wanted) {
      return std::find(arg.begin(), arg.end(), wanted) != arg.end();
    };
    switch (relation_) {
      case vector_relation::contains_element:
      case vector_relation::contains_all:
        // Each wanted element is looked up on its own, so repeats are not counted: {1, 1} is
        // contained in {1, 2}. An empty expected vector matches any vector.
        return std::all_of(expected_.begin(), expected_.end(), in_arg);
      case vector_relation::equals:
        return arg == expected_;
      case vector_relation::unordered:
        // Equal sizes are required before is_permutation, which reads as many elements from
        // expected_ as arg has. Repeats count here: {1, 2, 2} matches {2, 1, 2} but not {1, 1, 2}.
        return arg.size() == expected_.size() &&
               std::is_permutation(arg.begin(), arg.end(), expected_.begin());
    }
    return false;
  }

  [[nodiscard]] std::string describe() const override {
    switch (relation_) {
      case vector_relation::contains_element:
        // front() needs a non-empty vector; VectorContains supplies exactly one element.
        return "a vector containing " + ::harness::printed(expected_.front());
      case vector_relation::contains_all:
        return "a vector containing every element of " + ::harness::printed(expected_);
      case vector_relation::equals:
        return "a vector equal to " + ::harness::printed(expected_);
      case vector_relation::unordered:
        break;
    }
    return "a vector with the elements of " + ::harness::printed(expected_) + " in any order";
  }

 private:
  vector_relation relation_;
  std::vector<T> expected_;
};

/// The message of the exception being handled matches `matcher` (a plain string: equals it).
template <class M>
bool exception_message_matches(const M& matcher, bool fatal, std::string_view text,
                               ::harness::source_location where) {
  // Needs an exception that is being handled, so this function may be called only from within a
  // catch block, as throws_with does.
  const std::string message = exception_message();
  if (matcher.match(message)) {
    return true;
  }
  const std::string report = ::harness::impl::matcher_message(
      fatal, matcher.describe(), ::harness::printed(message), "(the exception's message)", text);
  if (fatal) {
    ::harness::fail(report, where);
  }
  // The CHECK form hands the same report to expect and returns its result.
  return ::harness::expect(false, report, where);
}

// Turns a plain string into an exact, case-sensitive matcher, so throws_with deals with matchers
// only.
inline string_matcher message_matcher(std::string_view expected) {
  return {text_relation::equals, expected, CaseSensitive::Yes};
}
// Passes a matcher through by reference; a temporary one lasts until the macro's full expression
// ends.
template <class M, std::enable_if_t<is_matcher<M>, int> = 0>
const M& message_matcher(const M& matcher) {
  return matcher;
}

/// _THROWS_WITH: `statement` throws, and the exception's message matches.
template <class M, class Statement>
bool throws_with(Statement&& statement, const M& matcher, bool fatal, std::string_view text,
                 ::harness::source_location where) {
  namespace impl = ::harness::impl;
  try {
    statement();
  } catch (...) {
    // Comes before the message is judged, so that the harness's own signals are not taken for the
    // statement's exception.
    impl::rethrow_harness_signal();
    return exception_message_matches(matcher, fatal, text, where);
  }
  // Reached only when the statement returned without throwing.
  if (fatal) {
    impl::raise_no_exception(nullptr, text, where);
  }
  return impl::record_no_exception(nullptr, text, where);
}

}  // namespace compat

namespace Matchers {

// Found through the base class's namespace by argument-dependent lookup, so a user's matcher from
// another namespace combines too. Both operands are built and copied; only match short-circuits.
template <class L, class R,
          std::enable_if_t<compat::is_matcher<L> && compat::is_matcher<R>, int> = 0>
compat::all_of<L, R> operator&&(const L& left, const R& right) {
  return {left, right};
}
template <class L, class R,
          std::enable_if_t<compat::is_matcher<L> && compat::is_matcher<R>, int> = 0>
compat::any_of<L, R> operator||(const L& left, const R& right) {
  return {left, right};
}
template <class M, std::enable_if_t<compat::is_matcher<M>, int> = 0>
compat::none_of<M> operator!(const M& matcher) {
  // The constructor is explicit, so the type must be named. Negating twice nests two none_of
  // objects.
  return compat::none_of<M>(matcher);
}

inline compat::string_matcher Equals(std::string_view text,
                                     CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::equals, text, sensitivity};
}
inline compat::string_matcher Contains(std::string_view text,
                                       CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::contains, text, sensitivity};
}
// Builds the same matcher as Contains on text, but has no overload for vectors.
inline compat::string_matcher ContainsSubstring(
    std::string_view text, CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::contains, text, sensitivity};
}
inline compat::string_matcher StartsWith(std::string_view text,
                                         CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::starts_with, text, sensitivity};
}
inline compat::string_matcher EndsWith(std::string_view text,
                                       CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::ends_with, text, sensitivity};
}
// Accepts CaseSensitive::No here; the refusal comes when the matcher is used.
inline compat::string_matcher Matches(std::string_view pattern,
                                      CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::matches, pattern, sensitivity};
}

// T comes from the element and must be the vector's own element type: for a std::vector<long>
// write VectorContains(1L), not VectorContains(1).
template <class T>
compat::vector_matcher<T> VectorContains(const T& element) {
  return {compat::vector_relation::contains_element, std::vector<T>{element}};
}
// Copies the elements. Asks for all of them in any position, while the overload for text looks for
// one substring.
template <class T>
compat::vector_matcher<T> Contains(const std::vector<T>& elements) {
  return {compat::vector_relation::contains_all, elements};
}
template <class T>
compat::vector_matcher<T> Equals(const std::vector<T>& elements) {
  return {compat::vector_relation::equals, elements};
}
template <class T>
compat::vector_matcher<T> UnorderedEquals(const std::vector<T>& elements) {
  return {compat::vector_relation::unordered, elements};
}

}  // namespace Matchers

// Catch2 v2 offers the matchers in namespace Catch too (`Catch::Contains`).
using namespace Matchers;

}  // namespace Catch

// The matcher is taken as __VA_ARGS__ so that commas outside parentheses, as in my_matcher<int,
// 3>{}, do not split it; arg has no such protection. The location is taken in the expansion, so it
// names the test's line.
#define CATCH2_COMPAT_THAT_(function, macro, arg, ...)                              \
  static_cast<void>(::harness::function((arg), ::Catch::compat::adapt(__VA_ARGS__), \
                                        macro "(" #arg ", " #__VA_ARGS__ ")",       \
                                        ::harness::source_location::current()))
#define REQUIRE_THAT(arg, ...) CATCH2_COMPAT_THAT_(check_that, "REQUIRE_THAT", arg, __VA_ARGS__)
#define CHECK_THAT(arg, ...) CATCH2_COMPAT_THAT_(expect_that, "CHECK_THAT", arg, __VA_ARGS__)

// The expression is wrapped as a callable so that it runs inside the try block of throws_with, not
// while the arguments are evaluated.
#define CATCH2_COMPAT_THROWS_WITH_(fatal, macro, expression, ...)                                 \
  static_cast<void>(::Catch::compat::throws_with(                                                 \
      CATCH2_COMPAT_STATEMENT_(expression), ::Catch::compat::message_matcher(__VA_ARGS__), fatal, \
      macro "(" #expression ", " #__VA_ARGS__ ")", ::harness::source_location::current()))
#define REQUIRE_THROWS_WITH(expression, ...) \
  CATCH2_COMPAT_THROWS_WITH_(true, "REQUIRE_THROWS_WITH", expression, __VA_ARGS__)
#define CHECK_THROWS_WITH(expression, ...) \
  CATCH2_COMPAT_THROWS_WITH_(false, "CHECK_THROWS_WITH", expression, __VA_ARGS__)
