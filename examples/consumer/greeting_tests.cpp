// Tests of a tiny function, written against the installed harness.
#include <iostream>
#include <string>
#include <string_view>

#include "harness/harness.hpp"

namespace {
std::string greeting(std::string_view name) {
  return "hello, " + std::string(name) + "!";
}
}  // namespace

HARNESS_TEST(greets_by_name) {
  const std::string text = greeting("Ada");
  harness::check(text == "hello, Ada!", [&] { return "got " + harness::quoted(text); });
}

HARNESS_TEST(greeting_output_is_captured) {
  std::cout << greeting("world") << '\n';  // shown only with --show-output or on failure
}

HARNESS_TEST_WITH(greets_in_klingon, {.ignore = true, .ignore_message = "not translated yet"}) {
  harness::fail("not written yet");
}

HARNESS_MAIN()
