// A project that tests at C++17: the target sets CXX_STANDARD 17, and linking the harness keeps it
// there (the library itself is built as C++20).
#include <optional>
#include <string>

#include "harness/harness.hpp"

static_assert(__cplusplus == 201703L, "this program must be compiled as C++17");

HARNESS_TEST_NAMED("a C++17 test with a display name", "[cxx17]") {
  const std::optional<std::string> word = std::string("adopted");
  HARNESS_CHECK(word);
  HARNESS_EXPECT(word->size() == 7);
  harness::check_eq(*word, std::string("adopted"));
}

HARNESS_TEST(sections_run_at_cxx17) {
  int runs = 0;
  HARNESS_SECTION("first") {
    ++runs;
  }
  HARNESS_SECTION("second") {
    ++runs;
  }
  harness::check_eq(runs, 1);
}
