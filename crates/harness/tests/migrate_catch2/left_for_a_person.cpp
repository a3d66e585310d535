// Catch2 constructs that tools/migrate_from_catch2.py must leave for a person, each reported at
// its line; the test cases around them are still rewritten.
#define CATCH_CONFIG_RUNNER
#define CATCH_CONFIG_ENABLE_BENCHMARKING
#include <catch2/catch.hpp>

#include <string>
#include <vector>

// The inherited constructors let Catch2 create the listener with its own configuration argument.
struct counting_listener : Catch::TestEventListenerBase {
  using TestEventListenerBase::TestEventListenerBase;
};
CATCH_REGISTER_LISTENER(counting_listener)

TEST_CASE("Squares of generated numbers", "[generators]") {
  // The test case runs once for each of the three values.
  const int n = GENERATE(1, 2, 3);
  REQUIRE(n * n > 0);
}

TEST_CASE("Sorting is fast enough", "[!benchmark]") {
  std::vector<int> v{3, 1, 2};
  // The block becomes the body of a lambda, hence the semicolon after its brace; returning a value
  // keeps the work from being optimised away.
  BENCHMARK("sort three") {
    return v.size();
  };
}

TEMPLATE_TEST_CASE("Vectors of any type start empty", "[template]", int, double) {
  REQUIRE(std::vector<TestType>().empty());
}

// The tag [.] hides the test from a default run.
TEST_CASE("Close enough", "[.][approx]") {
  const std::vector<int> v{1, 2};
  REQUIRE(0.1 + 0.2 == Approx(0.3));
  CHECK_THAT(v, Catch::Matchers::UnorderedEquals(std::vector<int>{2, 1}));
  // Only the case-insensitive option makes "abc" match "ABC".
  CHECK_THAT(std::string("ABC"), Catch::Matchers::Contains("abc", Catch::CaseSensitive::No));
}

#define REQUIRE_POSITIVE(x) REQUIRE((x) > 0)

int main(int argc, char* argv[]) {
  return Catch::Session().run(argc, argv);
}
