// A test program that uses the public API broadly, written in C++17. It is built twice from this
// one source, as C++17 (fixture_cxx17_api) and as C++20 (fixture_cxx17_api_at_cxx20): both must
// give one report, the committed expected/cxx17_api.stdout, and the two reports must match each
// other byte for byte, columns and all (compare_reports.py). Its tests pass and fail on purpose.
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "harness/death.hpp"
#include "harness/harness.hpp"
#include "harness/matchers.hpp"
#include "harness/test_dir.hpp"

namespace shapes {

struct point {
  int x;
  int y;
};

bool operator==(const point& a, const point& b) {
  return a.x == b.x && a.y == b.y;
}

// Gives the point as text: {1, 3} becomes "point(1, 3)".
std::string describe(const point& p) {
  return "point(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

enum class colour : unsigned char { red, green };

}  // namespace shapes

namespace {

// std::stoi takes a std::string, hence the copy. It throws std::invalid_argument where no number
// starts the text and std::out_of_range where the number does not fit an int.
int parse(std::string_view text) {
  return std::stoi(std::string(text));
}

struct counter {
  int count = 1;
};

struct parse_case {
  std::string_view label;
  std::string_view text;
  int value;
};

// The row "off" is wrong on purpose: its text parses to 8 but its value is 9, so an equality check
// over the table fails on that row alone.
constexpr parse_case parse_cases[] = {{"zero", "0", 0}, {"seven", "7", 7}, {"off", "8", 9}};

}  // namespace

// Every check here must hold, since a failing check_ would end the test before the later ones ran.
HARNESS_TEST(checks_that_hold) {
  harness::check(true);
  harness::check(std::optional<int>(3), "an optional with a value");
  harness::check(1 + 1 == 2, [] { return std::string("built only on failure"); });
  harness::check_eq(std::vector<int>{1, 2}, std::vector<int>{1, 2});
  harness::check_eq(std::size_t{3}, 3);
  // The built-in < would turn -1 into 4294967295 and be false; this holds only if the comparison
  // goes by mathematical value.
  harness::check_lt(-1, 1u);
  harness::check_ne("abc", std::string("abd"));
  harness::check_near(1.0, 1.05, 0.1);
  // In doubles 0.1 + 0.2 is the neighbour just above 0.3, one step away, so == would fail where 4
  // steps of tolerance pass.
  harness::check_near_ulps(0.1 + 0.2, 0.3, 4);
  HARNESS_CHECK(parse("12") == 12);
  HARNESS_CHECK(parse("12") >= 3, "with a message, (a comma) and \"quotes\"");
  harness::check_that(std::string("a quick fox"),
                      harness::all_of(harness::contains("quick"), harness::starts_with("a "),
                                      harness::ends_with("fox")));
  harness::check_that(std::vector<int>{1, 2, 3}, harness::elements_are(1, harness::gt(1), 3));
  harness::check_that(std::vector<int>{3, 1}, harness::unordered_elements_are(1, 3));
  harness::check_that(std::vector<std::string>{"a", "b"}, harness::contains(harness::eq("b")));
  const std::runtime_error caught =
      harness::check_throws<std::runtime_error>([] { throw std::runtime_error("thrown"); });
  // The view makes this a comparison of characters, not of pointers.
  harness::check_eq(std::string_view(caught.what()), "thrown");
  harness::check_eq(harness::check_nothrow([] { return 7; }), 7);
  harness::check(harness::expect_nothrow([] {}));
}

HARNESS_TEST(comparison_fails) {
  harness::check_eq(std::string("hello world"), std::string("hello there"), "greetings differ");
}

HARNESS_TEST(expression_fails) {
  const int answer = 41;
  HARNESS_CHECK(answer + 1 == 43, "the answer, off by one");
}

// In C++17 the text of the expression is cut from the spelling of all the arguments; in C++20 the
// preprocessor hands it over alone. Commas in literals, parentheses and digit separators must not
// end it early.
HARNESS_TEST(expression_texts) {
  // Four characters long, with its comma at index 1. All five expectations below are false, so
  // each prints its expression text.
  const std::string text = "a, b";
  HARNESS_EXPECT(text == "a, (b", "a message, with a comma");
  // Compares 1 with 1002. The quote in 1'000 must not be taken for the start of a character
  // literal.
  HARNESS_EXPECT(text.find(',', 0) == 2 + 1'000, "a character literal, a digit separator");
  // The raw literal's content is a quote, a comma, a space and a quote; its delimiter x keeps the
  // inner quotes from ending it.
  HARNESS_EXPECT(text == R"x(", ")x", R"(a raw message, "quoted")");
  // The right side is 1 + 0.25 in both language modes, as u8',' takes one byte as char or as
  // char8_t.
  HARNESS_EXPECT(text.size() == sizeof(u8',') + 0x1p-2, "exponent");
  // The extra parentheses make this a comma operator within one macro argument; its value is the
  // size comparison, 4 against 5.
  HARNESS_EXPECT((static_cast<void>(text.empty()), text.size() == 5));
}

// Every expectation fails, yet the next still runs: expect_ records a failure where check_ ends
// the test.
HARNESS_TEST(expects_go_on) {
  harness::expect_eq(shapes::point{1, 2}, shapes::point{1, 3});
  HARNESS_EXPECT(shapes::colour::red == shapes::colour::green);
  harness::expect_that(std::vector<int>{1, -2, 3}, harness::each(harness::gt(0)));
  harness::expect_throws<std::invalid_argument>([] { throw std::runtime_error("not that one"); });
  harness::expect(std::optional<int>{}, "an empty optional");
  // The values lie about 1% apart, ten times the tolerance of 0.1%.
  harness::expect_near_relative(100.0, 101.0, 1e-3);
}

// Each pair differs in one spot or in kind, so that the report has to print both values. The \xff
// byte is not valid UTF-8 and tests how such text is shown.
HARNESS_TEST(values_as_printed) {
  harness::expect_eq(std::map<std::string, int>{{"a", 1}, {"b", 2}},
                     std::map<std::string, int>{{"a", 1}, {"b", 3}});
  harness::expect_eq(std::make_tuple(1, 'x', std::string("s")),
                     std::make_tuple(1, 'y', std::string("s")));
  harness::expect_eq(std::optional<int>(4), std::optional<int>{});
  harness::expect_eq(std::variant<int, std::string>("text"), std::variant<int, std::string>(5));
  harness::expect_eq(std::string("bad \xff byte"), std::string("bad byte"));
  harness::expect_eq(std::u32string(U"\u00e9t\u00e9"), std::u32string(U"ete"));
  harness::expect_eq('\n', '\t');
  harness::expect_that(std::vector<int>{1, 2}, harness::size_is(3));
}

HARNESS_TEST(context_names_the_row) {
  for (const int row : {1, 2}) {
    // Lives for one pass of the loop, so the failure in the second pass carries "row 2" and
    // nothing of row 1.
    harness::context here("row " + harness::printed(row));
    harness::expect_eq(row, 1);
  }
}

HARNESS_TEST_WITH(ignored_by_its_options, {true, "not today"}) {}

// The body fails with the very text that the options name, so this failure is the wanted one.
HARNESS_TEST_WITH(fails_as_asked, {false, {}, {true, "boom"}}) {
  harness::fail("boom");
}

HARNESS_TEST(skips_at_run_time) {
  harness::skip("no such tool here");
}

HARNESS_TEST_NAMED("Display name, with spaces", "[cxx17][names]") {
  harness::check_eq(1, 1);
}

HARNESS_FIXTURE_TEST(fixture_members, counter) {
  harness::check_eq(count, 1);
}

// The count starts at 1 and becomes 2, so the check against 3 fails on purpose.
HARNESS_FIXTURE_TEST_NAMED("Fixture.Named", counter) {
  count += 1;
  harness::check_eq(count, 3);
}

HARNESS_TABLE_TEST(parses, parse_cases) {
  harness::check_eq(parse(row.text), row.value);
}

// Holds for all three rows, "off" included, because only the sign of the parsed number is checked.
HARNESS_TABLE_TEST_NAMED("Parses by name", parse_cases, "[table]") {
  harness::expect_ge(parse(row.text), 0);
}

HARNESS_TYPED_TEST(adds_zero, int, long, double) {
  harness::check_eq(T{2} + T{0}, T{2});
}

// Fails for both types, as 1 never equals 2.
HARNESS_TYPED_TEST_NAMED("Typed by name", harness::types<short, float>) {
  harness::check_eq(T{1}, T{2});
}

HARNESS_TEST(sections) {
  std::vector<int> values{1};
  HARNESS_SECTION("grows") {
    values.push_back(2);
    harness::check_eq(values.size(), 2);
  }
  HARNESS_SECTION("fails") {
    // At most two elements can be here, whether or not the section above ran first, so 5 fails.
    harness::check_eq(values.size(), 5);
  }
  HARNESS_SECTION(std::string("empties")) {
    values.clear();
    harness::check(values.empty());
  }
}

HARNESS_TEST(death_check) {
  harness::check_exits([] { std::exit(3); }, 3);
}

HARNESS_TEST(own_directory) {
  const std::filesystem::path dir = harness::test_dir();
  harness::check(std::filesystem::is_directory(dir));
}

HARNESS_TEST(helper_thread) {
  // Compares 3 with 2 on another thread. The join keeps the test running until that failure has
  // been recorded.
  harness::spawn_thread([](int expected) { harness::expect_eq(expected, 2); }, 3).join();
}

HARNESS_MAIN()
