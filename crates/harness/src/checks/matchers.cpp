// The out-of-line parts of the matchers (harness/matchers.hpp): their report, and the work that
// needs no template (regular expressions stay out of every test's compilation).
#include <regex>

#include "harness/matchers.hpp"

namespace harness::impl {

// The caller's `message` comes first and `explanation` last; an empty one adds no blank line.
std::string matcher_message(bool fatal, std::string_view expected, std::string_view actual,
                            std::string_view explanation, std::string_view message) {
  std::string out(message);
  if (!out.empty()) {
    out += '\n';
  }
  out += fatal ? "check_that failed: expected " : "expect_that failed: expected ";
  out += expected;
  out += "\n  actual: ";
  out += actual;
  if (!explanation.empty()) {
    out += "\n  ";
    out += explanation;
  }
  return out;
}

std::string element_mismatch(std::size_t index, std::string_view element,
                             std::string_view description, std::string_view why) {
  std::string out = "element " + std::to_string(index) + " (" + std::string(element) + ") is not " +
                    std::string(description);
  if (!why.empty()) {
    out += ": ";
    out += why;
  }
  return out;
}

// Only a size of 1 takes the singular, so 0 reads "it has 0 elements, not 2".
std::string size_mismatch(std::size_t size, std::size_t expected) {
  return "it has " + std::to_string(size) + (size == 1 ? " element, not " : " elements, not ") +
         std::to_string(expected);
}

// An empty `part` is found in every text, even an empty one.
bool text_contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

// The pattern must match the whole text: "b+" rejects "abb". It is compiled on each call, and a
// malformed one throws std::regex_error.
bool regex_matches(std::string_view text, std::string_view pattern) {
  const std::regex expression{std::string(pattern)};
  return std::regex_match(text.begin(), text.end(), expression);
}

namespace {

// Tries to give `matcher` an element, moving earlier matchers to other elements where that frees
// one. On failure `owner` is unchanged.
bool find_element(const std::vector<std::vector<bool>>& fits, std::size_t matcher,
                  std::vector<bool>& visited, std::vector<std::size_t>& owner) {
  const std::size_t none = fits.size();
  for (std::size_t element = 0; element < fits[matcher].size(); ++element) {
    if (!fits[matcher][element] || visited[element]) {
      continue;
    }
    // Marked before the recursion, so that one search tries each element at most once and cannot
    // circle between owners.
    visited[element] = true;
    if (owner[element] == none || find_element(fits, owner[element], visited, owner)) {
      owner[element] = matcher;
      return true;
    }
  }
  return false;
}

}  // namespace

// Returns the first matcher that cannot get an element of its own, or fits.size() when all can.
// Rows must be equally long, since the first one sizes `owner`. With rows {1,1} and {1,0}, matcher
// 0 takes element 0, then moves to element 1 so that matcher 1 can have element 0; the result is
// 2.
std::size_t unmatched_matcher(const std::vector<std::vector<bool>>& fits) {
  const std::size_t elements = fits.empty() ? 0 : fits.front().size();
  std::vector<std::size_t> owner(elements, fits.size());
  for (std::size_t matcher = 0; matcher < fits.size(); ++matcher) {
    std::vector<bool> visited(elements, false);
    if (!find_element(fits, matcher, visited, owner)) {
      return matcher;
    }
  }
  return fits.size();
}

}  // namespace harness::impl
