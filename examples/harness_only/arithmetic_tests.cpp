// Tests of a small function, and of what CTest hands each test from harness_discover_tests.
#include <cstdlib>
#include <string>

#include "harness/harness.hpp"

namespace {
int sum_of_squares(int a, int b) {
  return a * a + b * b;
}
}  // namespace

HARNESS_TEST(sums_the_squares) {
  harness::check_eq(sum_of_squares(3, 4), 25);
}

HARNESS_TEST(sees_both_variables_of_the_environment_property) {
  const char* a = std::getenv("CONSUMER_A");
  const char* b = std::getenv("CONSUMER_B");
  harness::check_eq(std::string(a != nullptr ? a : "(unset)"), std::string("1"));
  harness::check_eq(std::string(b != nullptr ? b : "(unset)"), std::string("2"));
}

HARNESS_TEST_WITH(handles_negative_numbers, {.ignore = true, .ignore_message = "not decided yet"}) {
  harness::check_eq(sum_of_squares(-3, 4), 25);
}

HARNESS_MAIN()
