// A Catch2-style suite moved over unchanged: built against harness::catch2_compat, which maps
// <catch2/catch.hpp> onto the harness and supplies main(); its tags are CTest labels.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>

#include <string>
#include <vector>

TEST_CASE("Joining two words", "[words]") {
  REQUIRE(std::string("adopt") + "ed" == "adopted");
}

TEST_CASE("A vector grows and shrinks", "[vector]") {
  std::vector<int> items(3);
  SECTION("growing") {
    items.push_back(1);
    CHECK(items.size() == 4);
  }
  SECTION("shrinking, from the same start") {
    items.pop_back();
    CHECK(items.size() == 2);
  }
}
