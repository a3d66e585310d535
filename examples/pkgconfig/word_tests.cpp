// Tests of a small function, built by a plain Makefile against the installed harness.
#include <cstddef>
#include <string_view>

#include "harness/harness.hpp"

namespace {
std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool letter = c != ' ';
    words += letter && !in_word ? 1 : 0;
    in_word = letter;
  }
  return words;
}
}  // namespace

HARNESS_TEST(counts_words_between_blanks) {
  harness::check_eq(count_words("a plain  makefile "), 3);
}

HARNESS_TEST(counts_no_word_in_blanks) {
  harness::check_eq(count_words("   "), 0);
}

HARNESS_MAIN()
