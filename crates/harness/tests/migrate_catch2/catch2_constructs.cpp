// A Catch2 v2 suite written as a user of Catch2 would, with the constructs that Catch2's examples
// do not use: built with real Catch2 and, rewritten by tools/migrate_from_catch2.py, with the
// harness, each test case must pass or fail alike and with as many failed assertions.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>

#include <stdexcept>
#include <string>
#include <vector>

using Catch::Matchers::EndsWith;
using namespace Catch::Matchers;

namespace {

// The offending character is part of the message, and the checks on messages below rely on that
// exact text: 'x' gives "not a digit: x".
int parse_digit(char c) {
  if (c < '0' || c > '9') {
    throw std::invalid_argument(std::string("not a digit: ") + c);
  }
  // The standard guarantees that '0' to '9' are consecutive, so '7' gives 7.
  return c - '0';
}

std::string greeting() {
  return "hello world";
}

// The count starts at 0 in each new object, which lets the fixture test below tell a fresh object
// from a reused one.
struct counter {
  int value = 0;
};

}  // namespace

// Three assertions fail here: both CHECK forms and the REQUIRE. A fourth would show that REQUIRE
// had not stopped the test.
TEST_CASE("CHECK goes on, REQUIRE stops", "[checks]") {
  CHECK(1 + 1 == 3);
  CHECK_FALSE(2 > 1);
  REQUIRE(greeting() == "hello there");
  CHECK(false);  // never reached
}

TEST_CASE("Passing checks of every kind", "[checks][pass]") {
  const std::vector<int> v{1, 2, 3};
  REQUIRE(v.size() == 3);
  // The braces do not shield their commas from the preprocessor, so the macro receives several
  // arguments that have to be joined again into one expression.
  CHECK(v == std::vector<int>{1, 2, 3});
  REQUIRE_FALSE(v.empty());
  CHECK_FALSE(v.size() != 3);
  REQUIRE_THROWS(parse_digit('x'));
  CHECK_THROWS_AS(parse_digit('x'), std::invalid_argument);
  // The exception thrown is an std::invalid_argument; naming its base class is enough for the
  // check to hold.
  REQUIRE_THROWS_AS(parse_digit('y'), std::exception);
  REQUIRE_THROWS_WITH(parse_digit('x'), "not a digit: x");
  CHECK_THROWS_WITH(parse_digit('x'), Contains("digit") && EndsWith(": x"));
  REQUIRE_NOTHROW(parse_digit('7'));
  CHECK_NOTHROW(parse_digit('0'));
  SUCCEED("all of them held");
}

// Each of the five checks before the last fails for its own reason: nothing thrown, the wrong
// type, the wrong message, an unwanted exception, and again nothing thrown, this time stopping the
// test.
TEST_CASE("Exception checks that fail go on or stop", "[exceptions]") {
  CHECK_THROWS(parse_digit('1'));
  CHECK_THROWS_AS(parse_digit('x'), std::out_of_range);
  CHECK_THROWS_WITH(parse_digit('x'), "not a letter");
  CHECK_NOTHROW(parse_digit('z'));
  REQUIRE_THROWS_AS(parse_digit('2'), std::invalid_argument);
  CHECK(false);  // never reached
}

TEST_CASE("String matchers", "[matchers]") {
  const std::string sentence = "the quick brown fox";
  REQUIRE_THAT(sentence, Catch::Matchers::Contains("quick"));
  REQUIRE_THAT(sentence, StartsWith("the") && EndsWith("fox"));
  CHECK_THAT(sentence, Equals("the quick brown fox"));
  CHECK_THAT(sentence, Matches("the [a-z ]+"));
  // The negation applies to Contains alone, and since the sentence has no "dog", that side already
  // satisfies the whole matcher.
  CHECK_THAT(sentence, !Contains("dog") || StartsWith("a"));
  CHECK_THAT(sentence, Catch::Matchers::Contains("dog"));
  CHECK_THAT(sentence, StartsWith("quick"));
  // This is the third spelling of a matcher's name in this test, after the fully qualified and the
  // unqualified ones. It is also the third and last failure.
  REQUIRE_THAT(sentence, Catch::EndsWith("cat"));
  CHECK(false);  // never reached
}

// Three failures count here: the CHECK, FAIL_CHECK and FAIL. INFO, CAPTURE and WARN add text but
// no failure.
TEST_CASE("Messages: INFO, CAPTURE, WARN, FAIL_CHECK and FAIL", "[messages]") {
  const int answer = 42;
  INFO("the answer is " << answer);
  CAPTURE(answer, answer + 1);
  WARN("a warning does not fail the test");
  CHECK(answer == 41);
  FAIL_CHECK("a failure that goes on");
  FAIL("a failure that stops, after " << 2 << " others");
  CHECK(false);  // never reached
}

TEST_CASE("A passing test with a warning", "[messages][pass]") {
  WARN("only a warning");
  SUCCEED();
}

// Two assertions fail in total: the size is 3 and not 4 in the nested section, and 0 and not 1
// after the clear. Sections that share a set-up each start from the two items again.
TEST_CASE("Sections re-run the set-up and a failing one does not skip the others", "[sections]") {
  std::vector<int> basket{250, 199};
  REQUIRE(basket.size() == 2);
  SECTION("adding an item") {
    basket.push_back(100);
    CHECK(basket.size() == 3);
    SECTION("and taking it out again") {
      basket.pop_back();
      REQUIRE(basket.size() == 2);
    }
    SECTION("and failing") {
      REQUIRE(basket.size() == 4);
    }
  }
  SECTION("emptying it") {
    basket.clear();
    CHECK(basket.empty());
    CHECK(basket.size() == 1);
  }
  DYNAMIC_SECTION("a section named at run time " << basket.size()) {
    CHECK(basket.size() == 2);
  }
}

TEST_CASE_METHOD(counter, "A fixture is made afresh for each run", "[fixture][sections]") {
  // The increment gives 1 on each run because the object is new. With a shared object the second
  // section would see 2 and fail, and the count of failures would no longer be one.
  ++value;
  SECTION("first") {
    REQUIRE(value == 1);
  }
  SECTION("second") {
    REQUIRE(value == 1);
  }
  SECTION("third fails") {
    REQUIRE(value == 2);
  }
}

SCENARIO("A BDD scenario", "[bdd]") {
  GIVEN("a number") {
    int n = 1;
    WHEN("it is doubled") {
      n *= 2;
      THEN("it is two") {
        REQUIRE(n == 2);
      }
      AND_THEN("it is even") {
        CHECK(n % 2 == 0);
      }
    }
    // This branch starts again from n = 1, not from the doubled value, so tripling gives 3 and the
    // check for 4 is the scenario's one failure.
    AND_WHEN("it is tripled") {
      n *= 3;
      THEN("it is four, which is wrong") {
        REQUIRE(n == 4);
      }
    }
  }
}
