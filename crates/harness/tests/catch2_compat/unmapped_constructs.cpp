// A suite that uses one Catch2 construct the compatibility layer does not map, picked by
// CATCH2_COMPAT_CASE: each must stop the build with the message on its line of
// unmapped_constructs.expected.
#if CATCH2_COMPAT_CASE == 1
#define CATCH_CONFIG_RUNNER
#elif CATCH2_COMPAT_CASE == 11
#define CATCH_CONFIG_PREFIX_ALL
#endif
#include <catch2/catch.hpp>

#if CATCH2_COMPAT_CASE == 2
TEST_CASE("Generated") {
  // In Catch2 GENERATE runs the body once for each value, here three times, so a mapping that took
  // one value would silently lose the other two runs.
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
    // In Catch2 the braces after BENCHMARK are the body of a lambda, which is why the block
    // returns a value and closes with a semicolon.
    return 1 + 1;
  };
}
#elif CATCH2_COMPAT_CASE == 6
struct listener {};
CATCH_REGISTER_LISTENER(listener)
#elif CATCH2_COMPAT_CASE == 7
TEST_CASE("Approximately") {
  // The doubles 0.1 + 0.2 and 0.3 differ in their last bits, so this comparison holds only through
  // the tolerance of Approx.
  CHECK(0.1 + 0.2 == Approx(0.3));
}
#elif CATCH2_COMPAT_CASE == 8
// The unmapped construct here is the tag and not a macro; the empty body leaves nothing else that
// could stop the build.
TEST_CASE("May fail", "[!mayfail]") {}
#elif CATCH2_COMPAT_CASE == 9
TEST_CASE("Unscoped") {
  UNSCOPED_INFO("kept");
}
#elif CATCH2_COMPAT_CASE == 10
CATCH_REGISTER_REPORTER("mine", int)
#elif CATCH2_COMPAT_CASE == 12
TEST_CASE("Checked if") {
  CHECKED_IF(1 == 1) {}
}
#elif CATCH2_COMPAT_CASE == 13
TEST_CASE("Throws matches") {
  REQUIRE_THROWS_MATCHES(throw 1, int, Catch::Equals("1"));
}
#elif CATCH2_COMPAT_CASE == 14
CATCH_TRANSLATE_EXCEPTION(const int& value) {
  return std::to_string(value);
}
#elif CATCH2_COMPAT_CASE == 15
TEMPLATE_PRODUCT_TEST_CASE("Product", "", std::vector, (int, long)) {}
#elif CATCH2_COMPAT_CASE == 16
TEMPLATE_LIST_TEST_CASE("List", "", std::tuple<int, long>) {}
#elif CATCH2_COMPAT_CASE == 17
TEST_CASE("Advanced benchmark") {
  BENCHMARK_ADVANCED("sum")(int meter) {
    return meter;
  };
}
#elif CATCH2_COMPAT_CASE == 18
ANON_TEST_CASE() {}
#elif CATCH2_COMPAT_CASE == 19
TEST_CASE("No fail") {
  // The false condition is intended: in Catch2 CHECK_NOFAIL reports it without failing the test,
  // whereas a plain CHECK would fail it.
  CHECK_NOFAIL(1 == 2);
}
#elif CATCH2_COMPAT_CASE == 20
enum class colour { red };
CATCH_REGISTER_ENUM(colour, colour::red)
#elif CATCH2_COMPAT_CASE == 21
struct suite {
  void method() {}
};
METHOD_AS_TEST_CASE(suite::method, "Method")
#elif CATCH2_COMPAT_CASE == 22
void function() {}
REGISTER_TEST_CASE(function, "Registered");
#elif CATCH2_COMPAT_CASE == 23
TEST_CASE("Generated copies") {
  const int value = GENERATE_COPY(1, 2);
  CHECK(value > 0);
}
#elif CATCH2_COMPAT_CASE == 24
TEST_CASE("Checked else") {
  CHECKED_ELSE(1 == 1) {}
}
#elif CATCH2_COMPAT_CASE == 25
TEST_CASE("Check throws matches") {
  CHECK_THROWS_MATCHES(throw 1, int, Catch::Equals("1"));
}
#endif
