// A suite that uses one Catch2 construct the compatibility layer does not map, picked by
// CATCH2_COMPAT_CASE: each must stop the build with a message naming it (see check_unmapped.cmake).
#if CATCH2_COMPAT_CASE == 1
#define CATCH_CONFIG_RUNNER
#endif
#include <catch2/catch.hpp>

#if CATCH2_COMPAT_CASE == 2
TEST_CASE("Generated") {
  const int value = GENERATE(1, 2, 3);
  CHECK(value > 0);
}
#elif CATCH2_COMPAT_CASE == 3
TEMPLATE_TEST_CASE("Typed", "[template]", int, long) {
  CHECK(sizeof(TestType) >= 4);
}
#elif CATCH2_COMPAT_CASE == 4
int main(int argc, char** argv) {
  return Catch::Session().run(argc, argv);
}
#elif CATCH2_COMPAT_CASE == 5
TEST_CASE("Benchmarked") {
  BENCHMARK("sum") {
    return 1 + 1;
  };
}
#elif CATCH2_COMPAT_CASE == 6
struct listener {};
CATCH_REGISTER_LISTENER(listener)
#elif CATCH2_COMPAT_CASE == 7
TEST_CASE("Approximately") {
  CHECK(0.1 + 0.2 == Approx(0.3));
}
#elif CATCH2_COMPAT_CASE == 8
TEST_CASE("May fail", "[!mayfail]") {}
#elif CATCH2_COMPAT_CASE == 9
TEST_CASE("Unscoped") {
  UNSCOPED_INFO("kept");
}
#elif CATCH2_COMPAT_CASE == 10
CATCH_REGISTER_REPORTER("mine", int)
#endif
