/*
 * Compares text under one of five relations and applies the same matchers to exception messages.
 * The factories in Matchers choose the relation and build a string_matcher, which folds case if
 * asked and then compares. For _THROWS_WITH, throws_with runs the statement, exception_message
 * turns the exception being handled into text, and the matcher judges that text. Failures go to
 * failed or no_exception together with the fatal flag, which is true for REQUIRE and false for
 * CHECK.
 */
#pragma once

// Catch2's string matchers (Equals, Contains / ContainsSubstring, StartsWith, EndsWith, Matches)
// and _THROWS_WITH, which matches the message of the exception thrown.
#include <cctype>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "catch2/compat/assertions.hpp"
#include "catch2/compat/matcher_base.hpp"
#include "harness/check.hpp"
#include "harness/exceptions.hpp"
#include "harness/matchers.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

namespace Catch {
namespace compat {

// Applied to both sides of a comparison with the same choice; with Yes it is a plain copy.
inline std::string folded(std::string_view text, CaseSensitive::Choice sensitivity) {
  std::string out(text);
  if (sensitivity == CaseSensitive::No) {
    for (char& c : out) {
      // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
      // values, for which it is undefined.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// Adding or moving a value means changing words[] in describe to match, since the value is used as
// its index.
enum class text_relation : unsigned char { equals, contains, starts_with, ends_with, matches };

class string_matcher : public Matchers::MatcherBase<std::string> {
 public:
  // The view is copied into expected_, so a matcher can be kept after the caller's text is gone.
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
        // True for an empty part, as are the two relations below.
        return text.find(part) != std::string::npos;
      case text_relation::starts_with:
        // Safe length handling is compare's own: it clips the range to the text, so a shorter text
        // compares unequal.
        return text.compare(0, part.size(), part) == 0;
      case text_relation::ends_with:
        // Guards the subtraction: with a text of 2 and a part of 3 characters, the start position
        // would wrap to a huge number and compare would throw std::out_of_range.
        return text.size() >= part.size() &&
               text.compare(text.size() - part.size(), part.size(), part) == 0;
      case text_relation::matches:
        break;
    }
    // The other relations have returned by now. A regular expression cannot be made case
    // insensitive by folding, so the request is reported as a failure.
    if (sensitivity_ == CaseSensitive::No) {
      ::harness::fail(
          "Matches(pattern, CaseSensitive::No) is not mapped by harness::catch2_compat: write the "
          "pattern to accept either case");
    }
    // Uses arg and expected_ rather than the folded copies, leaving escapes such as \S and \s
    // distinct.
    return ::harness::impl::regex_matches(arg, expected_);
  }

  [[nodiscard]] std::string describe() const override {
    constexpr std::string_view words[] = {"a string equal to ", "a string containing ",
                                          "a string starting with ", "a string ending with ",
                                          "a string matching the regular expression "};
    // relation_ picks the wording by position: starts_with has the value 2 and selects "a string
    // starting with ".
    return std::string(words[static_cast<std::size_t>(relation_)]) + ::harness::quoted(expected_) +
           (sensitivity_ == CaseSensitive::No ? " (case insensitive)" : "");
  }

 private:
  text_relation relation_;
  std::string expected_;
  CaseSensitive::Choice sensitivity_;
};

/// The message of the exception being handled, as Catch2 takes it for _THROWS_WITH: what() of a
/// std::exception, a thrown string itself.
inline std::string exception_message() {
  try {
    // Rethrows the exception being handled so that the clauses below can sort it by type. With no
    // exception being handled this would call std::terminate, so the function belongs inside a
    // catch block.
    throw;
  } catch (const std::exception& caught) {
    // what() is copied into the returned string, so the text does not depend on the exception's
    // lifetime.
    return caught.what();
  } catch (const std::string& caught) {
    return caught;
  } catch (const char* caught) {
    return caught;
  } catch (...) {
    // Any other type, such as a thrown int, gets this fixed text, and the matcher is tested
    // against it like a real message.
    return "Unknown exception";
  }
}

/// The message of the exception being handled matches `matcher` (a plain string: equals it).
template <class M>
bool exception_message_matches(const M& matcher, bool fatal, std::string_view text,
                               ::harness::source_location where) {
  const std::string message = exception_message();
  if (matcher.match(message)) {
    return true;
  }
  // Reached only on a mismatch; the report pairs the matcher's description with the printed
  // message.
  return failed(
      fatal,
      ::harness::impl::matcher_message(fatal, matcher.describe(), ::harness::printed(message),
                                       "(the exception's message)", text),
      where);
}

// A string literal or std::string lands here, because the overload below accepts only types
// derived from the matcher base.
inline string_matcher message_matcher(std::string_view expected) {
  return {text_relation::equals, expected, CaseSensitive::Yes};
}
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
    // Must precede the match, or a signal of the harness raised inside the statement could be
    // judged as its exception.
    impl::rethrow_harness_signal();
    // Called inside the handler because exception_message rethrows the current exception.
    return exception_message_matches(matcher, fatal, text, where);
  }
  // The statement finished without throwing, which is a failure whatever the matcher says.
  return no_exception(nullptr, fatal, text, where);
}

}  // namespace compat

namespace Matchers {

inline compat::string_matcher Equals(std::string_view text,
                                     CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::equals, text, sensitivity};
}
inline compat::string_matcher Contains(std::string_view text,
                                       CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::contains, text, sensitivity};
}
/// Catch2 v3's name for Contains.
inline compat::string_matcher ContainsSubstring(
    std::string_view text, CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return Contains(text, sensitivity);
}
inline compat::string_matcher StartsWith(std::string_view text,
                                         CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::starts_with, text, sensitivity};
}
inline compat::string_matcher EndsWith(std::string_view text,
                                       CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::ends_with, text, sensitivity};
}
// The pattern is only stored here; it is first used in match.
inline compat::string_matcher Matches(std::string_view pattern,
                                      CaseSensitive::Choice sensitivity = CaseSensitive::Yes) {
  return {compat::text_relation::matches, pattern, sensitivity};
}

}  // namespace Matchers
}  // namespace Catch

// message_matcher lets the last argument be a plain string or a matcher, and __VA_ARGS__ keeps a
// matcher with bare commas whole. The quoted source text becomes part of the report.
#define CATCH2_COMPAT_THROWS_WITH_(fatal, macro, expression, ...)                                 \
  static_cast<void>(::Catch::compat::throws_with(                                                 \
      CATCH2_COMPAT_STATEMENT_(expression), ::Catch::compat::message_matcher(__VA_ARGS__), fatal, \
      macro "(" #expression ", " #__VA_ARGS__ ")", ::harness::source_location::current()))
#define REQUIRE_THROWS_WITH(expression, ...) \
  CATCH2_COMPAT_THROWS_WITH_(true, "REQUIRE_THROWS_WITH", expression, __VA_ARGS__)
#define CHECK_THROWS_WITH(expression, ...) \
  CATCH2_COMPAT_THROWS_WITH_(false, "CHECK_THROWS_WITH", expression, __VA_ARGS__)
