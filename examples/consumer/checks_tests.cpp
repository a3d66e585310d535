// The README's examples of HARNESS_CHECK, matchers, typed tests and death checks, compiled and run
// by the consumer build so that what the README shows keeps working.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "harness/matchers.hpp"

namespace {

int add(int a, int b) {
  return a + b;
}

std::vector<int> scores() {
  return {3, 1, 2};
}

// What a program does when it cannot go on: a word on standard error and an exit status.
[[noreturn]] void stop(int status, std::string_view why) {
  std::cerr << "fatal: " << why << '\n';
  std::exit(status);
}

// A matcher of your own: `matches` and `describe` are all it needs.
struct is_odd {
  bool matches(const int& value) const { return value % 2 != 0; }
  std::string describe() const { return "an odd number"; }
};

}  // namespace

namespace shop {
struct price {
  long cents;
  friend price operator+(price a, price b) { return {a.cents + b.cents}; }
  friend bool operator==(const price&, const price&) = default;
};
}  // namespace shop

// Example: expressions
HARNESS_TEST(adds_small_numbers) {
  HARNESS_CHECK(add(2, 2) == 4);
  HARNESS_CHECK(scores().size() == 3, "one score per round");
  HARNESS_EXPECT(add(-1, 1) >= 0);
}
// End

// Example: matchers
HARNESS_TEST(describes_the_fox) {
  const std::string sentence = "the quick brown fox";
  harness::check_that(sentence, harness::contains("fox"));
  harness::check_that(sentence, harness::matches_regex("the [a-z ]+"));
  harness::check_that(scores(), harness::each(harness::gt(0)));
  harness::check_that(scores(), harness::unordered_elements_are(1, 2, 3));
  harness::expect_that(scores(), harness::elements_are(3, harness::lt(2), harness::any_of(2, 4)));
  harness::check_that(7, is_odd{});
}
// End

// Example: typed tests
template <>
struct harness::type_label<shop::price> {
  static constexpr std::string_view value = "price";
};

HARNESS_TYPED_TEST(adding_zero_keeps_the_value, int, double, shop::price) {
  const T value{7};
  harness::check(value + T{0} == value);
}
// End

// Example: death checks
HARNESS_TEST(stops_without_a_configuration) {
  const std::string said = harness::check_exits([] { stop(3, "no configuration"); }, 3);
  const std::string crashed = harness::check_crashes([] {
    std::cerr << "giving up\n";
    std::abort();
  });
  // After the last death check: in a check's child, the earlier ones return "".
  harness::check_that(said, harness::contains("no configuration"));
  harness::check_eq(crashed, "giving up\n");
}
// End

HARNESS_MAIN()
