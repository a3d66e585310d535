// Compiled by check_compiles_without_warnings.cmake, as C++20 and as C++17, with the harness's
// headers on a plain -I path and -Wall -Wextra -Wconversion -Wsign-compare -Wpedantic -Werror: what
// a user's strict build makes of the comparisons over mixed types. A warning here is one the user
// cannot silence without a cast of their own or a -isystem.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "harness/matchers.hpp"

namespace {

// Scoped, so it does not convert to an integer implicitly; the tests compare it only with its own
// type.
enum class colour : std::uint8_t { red, green };
enum plain_enum { first, second };
// The negative enumerator needs a signed underlying type, and `below` must stay less than `above`.
enum negative_enum { below = -1, above = 1 };

// The explicit operator works in a condition but not where a bool is passed by implicit
// conversion, so harness::expect has to accept the object itself.
struct connection {
  bool open;
  explicit operator bool() const { return open; }
};

}  // namespace

HARNESS_TEST(mixed_integers) {
  const std::size_t size = 3;
  harness::expect_eq(size, 3);
  // The built-in comparison would convert -1 to unsigned, giving 4294967295 for 32 bits, and the
  // expectation would fail. It has to compare the mathematical values.
  harness::expect_lt(-1, 3u);
  harness::expect_ne(std::int8_t{-1}, std::uint64_t{255});
  harness::expect_le(std::uint16_t{1}, short{1});
  harness::expect_ge(long{1}, 0ULL);
  harness::expect_gt(std::uint32_t{2}, std::int64_t{-2});
  HARNESS_EXPECT(size < 4);
  // The macro receives the whole expression with its mixed signs, not two separate arguments, so
  // this takes a different path from expect_ne.
  HARNESS_EXPECT(-1 != size);
  harness::expect_that(size, harness::lt(4));
  harness::expect_eq(std::vector<std::size_t>{1, 2}, std::vector<std::size_t>{1, 2});
}

HARNESS_TEST(characters) {
  harness::expect_eq(U'a', 97);
  harness::expect_eq('a', 97);
  harness::expect_eq(u'a', 97u);
  harness::expect_eq(L'a', 97L);
  // This literal is a char in C++17 and a char8_t in C++20, so one line covers two types.
  harness::expect_eq(u8'a', 97);
  harness::expect_eq(U'a', 'a');
  harness::expect_lt(U'a', u'b');
  // By value these differ, but the built-in comparison would convert -1 to 0xFFFFFFFF and call
  // them equal.
  harness::expect_ne(static_cast<char32_t>(0xFFFFFFFF), -1);
  harness::check_eq(U'a', std::size_t{97});
  HARNESS_EXPECT(U'a' == 97);
  harness::expect_that(U'a', harness::eq(97));
  harness::expect_that(std::u32string(U"ab"), harness::elements_are(harness::eq(97), U'b'));
}

HARNESS_TEST(enums) {
  harness::expect_eq(colour::red, colour::red);
  harness::expect_ne(colour::red, colour::green);
  harness::expect_eq(first, first);
  harness::expect_lt(first, second);
  harness::expect_eq(first, 0);
  harness::expect_lt(below, above);
  HARNESS_EXPECT(second == 1);
}

HARNESS_TEST(floating_point) {
  harness::expect_eq(1.0, 1);
  harness::expect_eq(1.0f, 1.0);
  harness::expect_eq(1, 1.0f);
  // A 64-bit integer does not always fit a double exactly, which is the kind of implicit
  // conversion -Wconversion reports.
  harness::expect_eq(std::int64_t{1}, 1.0);
  harness::expect_lt(0.5, std::uint64_t{1});
  harness::expect_le('a', 97.0);
  harness::expect_gt(1.5L, 1);
  HARNESS_EXPECT(std::int64_t{1} == 1.0);
  harness::expect_near(1.0, 1.0f, 0.1);
  harness::expect_near(1L, 1.0, 0.5);
  harness::expect_near_relative(1.0f, 1.0, 0.5);
  harness::expect_near_ulps(1.0f, 1.0f, 1);
  harness::expect_that(1, harness::near(1.0f, 0.5));
}

HARNESS_TEST(strings) {
  const std::string text = "abc";
  harness::expect_eq(text, "abc");
  harness::expect_eq("abc", std::string_view(text));
  // Compares the characters, not the addresses: "abc" sorts before "abd".
  harness::expect_lt(text.c_str(), "abd");
#if defined(__cpp_char8_t)  // compiled as C++20 and as C++17
  // std::u8string exists only where char8_t does, hence the guard.
  harness::expect_eq(std::u8string(u8"a"), u8"a");
#endif
  harness::expect_eq(std::u16string(u"a"), u"a");
  harness::expect_eq(std::u32string(U"a"), U"a");
  harness::expect_eq(std::wstring(L"a"), L"a");
  harness::expect_that(text, harness::starts_with("ab"));
  HARNESS_EXPECT(text == "abc");
}

HARNESS_TEST(conditions_and_exceptions) {
  const std::optional<int> parsed = 1;
  // Points into `parsed`, so it is valid only while the optional holds its value.
  const int* pointer = &*parsed;
  harness::expect(parsed, "an optional");
  harness::expect(pointer);
  // The message is passed as a callable, so the string need not be built before the condition is
  // known.
  harness::expect(connection{true}, [] { return std::string("built on failure"); });
  harness::expect(true);
  harness::expect_eq(true, true);
  // The result is used both as a condition and as a pointer to the caught exception, so it is
  // dereferenced only after the test.
  if (const auto error = harness::expect_throws<std::exception>([] { throw std::exception(); })) {
    harness::expect_eq(std::string(error->what()).empty(), false);
  }
  harness::expect_nothrow([] {});
}

HARNESS_MAIN()
