// What each matcher accepts, how it describes itself and what it says about a value it refuses:
// one test per row, in process.
#include <cmath>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "harness/matchers.hpp"

namespace {

// Each field owns its text, because the value and the matcher that a row tries are often
// temporaries that die as soon as the row's lambda returns.
struct outcome {
  bool matched;
  std::string description;
  std::string explanation;
};

// The value is taken by const reference to its own type, so a literal such as "a dog" reaches the
// matcher as a char array, while strings, string views, lists and maps take the same path with
// their own types.
template <class T, class M>
outcome try_matcher(const T& value, const M& m) {
  // The explanation is asked for whatever the verdict, so a row that matches can still expect one:
  // is_empty() on an empty string matches and says "its size is 0".
  return {m.matches(value), m.describe(), harness::impl::explain(m, value)};
}

// The rows use many unrelated matcher types; the function pointer hides them, so one array can
// hold all the rows. It also means that a row's lambda must capture nothing.
struct matcher_case {
  std::string_view label;
  outcome (*run)();
  bool matched;
  // The expected description depends on the matcher alone: contains("fox") reads the same in the
  // row that matches and in the one that does not.
  std::string_view description;
  // An empty text is an expectation too and is compared like the others, so a matcher that begins
  // to explain itself fails its row.
  std::string_view explanation;
};

// It lives at namespace scope so that lambdas without captures can use it. The order is
// deliberately unsorted: elements_are(3, 1, ge(2)) fits, while elements_are(1, 2, 3) holds the
// same numbers and must fail at element 0.
const std::vector<int> three = {3, 1, 2};

// clang-format off
const matcher_case matcher_cases[] = {
    {"contains_a_substring", [] { return try_matcher(std::string("a fox"), harness::contains("fox")); },
     true, R"(a string containing "fox")", ""},
    {"contains_no_substring", [] { return try_matcher("a dog", harness::contains("fox")); },
     false, R"(a string containing "fox")", ""},
    {"contains_an_element", [] { return try_matcher(three, harness::contains(2)); },
     true, "a range containing an element == 2", ""},
    {"contains_an_element_of_strings",
     [] { return try_matcher(std::vector<std::string>{"a", "fox"}, harness::contains(harness::eq("fox"))); },
     true, R"(a range containing an element == "fox")", ""},
    {"starts_with_is_a_prefix", [] { return try_matcher(std::string_view("ab"), harness::starts_with("abc")); },
     false, R"(a string starting with "abc")", ""},
    {"ends_with_a_suffix", [] { return try_matcher("abc", harness::ends_with("bc")); },
     true, R"(a string ending with "bc")", ""},
    {"regex_matches_the_whole_string", [] { return try_matcher("abc", harness::matches_regex("b")); },
     false, R"(a string matching the regular expression "b")", ""},
    {"regex_with_a_class", [] { return try_matcher("a1b2", harness::matches_regex("([a-z][0-9])+")); },
     true, R"(a string matching the regular expression "([a-z][0-9])+")", ""},
    {"empty_string", [] { return try_matcher(std::string(), harness::is_empty()); }, true, "empty", "its size is 0"},
    {"empty_list_refused", [] { return try_matcher(std::list<int>{1}, harness::is_empty()); },
     false, "empty", "its size is 1"},
    {"size_is_a_matcher", [] { return try_matcher(three, harness::size_is(harness::lt(3))); },
     false, "a size < 3", "its size is 3"},
    {"size_of_a_map", [] { return try_matcher(std::map<int, int>{{1, 2}}, harness::size_is(1)); },
     true, "a size == 1", "its size is 1"},
    {"elements_in_order", [] { return try_matcher(three, harness::elements_are(3, 1, harness::ge(2))); },
     true, "elements [== 3, == 1, >= 2]", ""},
    {"elements_out_of_order", [] { return try_matcher(three, harness::elements_are(1, 2, 3)); },
     false, "elements [== 1, == 2, == 3]", "element 0 (3) is not == 1"},
    {"elements_too_many", [] { return try_matcher(three, harness::elements_are(3)); },
     false, "elements [== 3]", "it has 3 elements, not 1"},
    // Matching 1 to its first fit would leave == 1 without an element: pairing must look again.
    {"unordered_pairs_each_with_its_own",
     [] { return try_matcher(std::vector<int>{1, 2}, harness::unordered_elements_are(harness::any_of(1, 2), 1)); },
     true, "elements in any order [(== 1 or == 2), == 1]", ""},
    {"unordered_refuses_a_repeat",
     [] { return try_matcher(std::vector<int>{1, 1}, harness::unordered_elements_are(1, 2)); },
     false, "elements in any order [== 1, == 2]", "no element is left for == 2"},
    {"unordered_one_element_too_few",
     [] { return try_matcher(std::vector<int>{1}, harness::unordered_elements_are(1, 2)); },
     false, "elements in any order [== 1, == 2]", "it has 1 element, not 2"},
    {"each_of_an_empty_range", [] { return try_matcher(std::vector<int>{}, harness::each(harness::gt(0))); },
     true, "each element > 0", ""},
    {"each_names_the_first_failure",
     [] { return try_matcher(std::vector<int>{1, 0, -1}, harness::each(harness::gt(0))); },
     false, "each element > 0", "element 1 (0) is not > 0"},
    {"each_says_why_an_element_failed",
     [] { return try_matcher(std::vector<std::string>{"ab", "abc"}, harness::each(harness::size_is(2))); },
     false, "each element a size == 2", R"(element 1 ("abc") is not a size == 2: its size is 3)"},
    {"all_of_needs_every_one", [] { return try_matcher(5, harness::all_of(harness::gt(0), harness::lt(5))); },
     false, "(> 0 and < 5)", ""},
    {"any_of_needs_one", [] { return try_matcher(5, harness::any_of(harness::gt(10), harness::lt(6))); },
     true, "(> 10 or < 6)", ""},
    {"not_inverts", [] { return try_matcher(std::string("x"), harness::not_(harness::contains("x"))); },
     false, R"(not a string containing "x")", ""},
    {"integers_by_value_across_signedness", [] { return try_matcher(-1, harness::lt(1u)); },
     true, "< 1", ""},
    {"c_strings_by_content", [] { return try_matcher("abc", harness::eq(std::string("abc").c_str())); },
     true, R"(== "abc")", ""},
    {"ne_of_equal_values", [] { return try_matcher(2.5, harness::ne(2.5)); }, false, "!= 2.5", ""},
    {"le_and_ge_include_equality", [] { return try_matcher(2, harness::all_of(harness::le(2), harness::ge(2))); },
     true, "(<= 2 and >= 2)", ""},
    {"near_within", [] { return try_matcher(0.1 + 0.2, harness::near(0.3, 1e-12)); },
     true, "a value within 1e-12 of 0.3", ""},
    {"near_outside", [] { return try_matcher(3.0, harness::near(3.14, 0.1)); },
     false, "a value within 0.1 of 3.14", ""},
    {"near_never_a_nan", [] { return try_matcher(std::nan(""), harness::near(0.0, 1e300)); },
     false, "a value within 1e+300 of 0", ""},
};
// clang-format on

}  // namespace

HARNESS_TABLE_TEST(matchers, matcher_cases) {
  // The table stores only pointers, so a row's value and matcher are built here, inside the test
  // for that row, and not while the program starts.
  const outcome got = row.run();
  // Some verdicts differ from what the plain operators suggest. In C++ the expression -1 < 1u is
  // false, because -1 converts to a huge unsigned number, yet lt(1u) must accept -1. A NaN must
  // stay outside even a tolerance of 1e300.
  harness::expect_eq(got.matched, row.matched, "whether it matched");
  // Plain arguments are described as equality and combined matchers in parentheses, so any_of(1,
  // 2) beside a 1 gives "[(== 1 or == 2), == 1]".
  harness::expect_eq(got.description, row.description, "the description");
  // Positions count from 0 and the first failure is the one named: each(gt(0)) on 1, 0, -1 reports
  // element 1, not element 2. With a wrong number of elements the count is reported instead, even
  // where the first element fits.
  harness::expect_eq(got.explanation, row.explanation, "the explanation");
}

HARNESS_MAIN()
