// How failure messages show values (harness/print.hpp), where two texts or ranges first differ,
// and the distances of the floating-point checks: one test per row, in process.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "harness/harness.hpp"

namespace inventory {

// Gives describe() and no operator<<. The harness header is included before this type exists, so
// describe() has to be found through the argument's namespace; it must stay in inventory beside
// item.
struct item {
  int id;
};
std::string describe(const item& value) {
  return "item #" + std::to_string(value.id);
}

// describe() wins over operator<<, so that one function decides.
struct labelled {
  // Neither function reads id, so the printed text depends purely on which of the two was chosen:
  // "describe" or "stream".
  int id;
  friend std::ostream& operator<<(std::ostream& out, const labelled&) { return out << "stream"; }
};
std::string describe(const labelled&) {
  return "describe";
}

// Has operator<< but no describe(), so its row covers the choice that labelled deliberately
// avoids.
struct streamed {
  int id;
  friend std::ostream& operator<<(std::ostream& out, const streamed& value) {
    return out << "streamed #" << value.id;
  }
};

// Has neither describe() nor operator<<, which leaves printed() with the object's bytes. Two
// 16-bit members leave no padding, so all 4 bytes have known values. The expected row is the
// little-endian layout: 0x0102 gives 02 01 and 0xA0B0 gives b0 a0.
struct plain {
  std::uint16_t first;
  std::uint16_t second;
};

// Text that is not UTF-8 from each way a value can bring its own text.
struct raw_label {
  // Returned unchanged by describe(), so any escaping seen in a result was added by the harness
  // and not here.
  std::string bytes;
};
std::string describe(const raw_label& value) {
  return value.bytes;
}

// The stream counterpart of raw_label: the literal ends in the single byte 0xFF, which is not
// valid UTF-8 anywhere.
struct raw_stream {
  friend std::ostream& operator<<(std::ostream& out, const raw_stream&) {
    return out << "streamed \xff";
  }
};

// Without an operator<<, an enum prints as its underlying number, so alpha shows as 3.
enum unscoped { alpha = 3 };
// The underlying type is a character-sized integer on purpose: the value must come out as the
// number -1 and not as a character.
enum class scoped : std::int8_t { minus_one = -1 };
enum class named { north };
// Takes precedence over the numeric form: north prints as its name and not as 0.
std::ostream& operator<<(std::ostream& out, named) {
  return out << "north";
}

}  // namespace inventory

namespace {

// Holds finished text instead of the value, because the values have unrelated types and could not
// share one table otherwise.
struct print_case {
  std::string label;
  std::string actual;
  std::string expected;
};

// A real array with a name, so that the c_array row passes an array type and the span row has
// storage that outlives the view. subspan(1) drops the 1 and leaves [2, 3].
const int numbers[] = {1, 2, 3};

// The printed() calls run while this table is initialised, before main, so an exception from one
// of them would end the program instead of failing a row. Quotes are escaped only where they would
// close the literal: '"' stays bare as a character, while a string shows \". A lone surrogate
// shows its code as a character but becomes U+FFFD inside a UTF-16 string. Long ranges stop after
// 32 elements: 35 zeros print 32 of them and "... (3 more)". Sets and maps use braces and follow
// the container's sorted order, so {"b", "a"} prints "a" first.
const std::vector<print_case> print_cases = {
    {"int", harness::printed(-42), "-42"},
    {"long_long_min", harness::printed(std::numeric_limits<long long>::min()),
     "-9223372036854775808"},
    {"unsigned_max", harness::printed(std::numeric_limits<std::uint64_t>::max()),
     "18446744073709551615"},
    {"bytes_are_numbers", harness::printed(std::uint8_t{200}) + harness::printed(std::int8_t{-5}),
     "200-5"},
    {"bool", harness::printed(true) + harness::printed(false), "truefalse"},
    {"char", harness::printed('a'), "'a'"},
    {"char_quote", harness::printed('\''), R"('\'')"},
    {"char_double_quote", harness::printed('"'), R"('"')"},
    {"char_line_feed", harness::printed('\n'), R"('\n')"},
    {"char_control", harness::printed('\x01'), R"('\u{1}')"},
    {"char_delete", harness::printed('\x7f'), R"('\u{7f}')"},
    {"char_high_byte", harness::printed(static_cast<char>(0xE9)), R"('\x{e9}')"},
    {"char32", harness::printed(U'\u00e9'), "'\u00e9'"},
    {"char16_surrogate", harness::printed(static_cast<char16_t>(0xD800)), R"('\u{d800}')"},
    {"string", harness::printed(std::string("a\"b\\\n")), R"("a\"b\\\n")"},
    {"string_view", harness::printed(std::string_view("tab\there")), R"("tab\there")"},
    {"c_string", harness::printed(static_cast<const char*>("text")), R"("text")"},
    {"null_c_string", harness::printed(static_cast<const char*>(nullptr)), "nullptr"},
    {"char_array", harness::printed("literal"), R"("literal")"},
    {"utf8_string", harness::printed(std::u8string(u8"\u00e9t\u00e9")), "\"\u00e9t\u00e9\""},
    {"utf16_string", harness::printed(std::u16string(u"\U0001F600!")), "\"\U0001F600!\""},
    {"utf16_lone_surrogate", harness::printed(std::u16string(1, static_cast<char16_t>(0xDC00))),
     "\"\uFFFD\""},
    {"utf32_string", harness::printed(std::u32string(U"\u00e9")), "\"\u00e9\""},
    {"wide_string", harness::printed(std::wstring(L"wide")), R"("wide")"},
    {"nullptr", harness::printed(nullptr), "nullptr"},
    {"null_pointer", harness::printed(static_cast<int*>(nullptr)), "nullptr"},
    {"double", harness::printed(0.1), "0.1"},
    {"double_sum", harness::printed(0.1 + 0.2), "0.30000000000000004"},
    {"double_whole", harness::printed(1.0), "1"},
    {"double_large", harness::printed(1e100), "1e+100"},
    {"negative_zero", harness::printed(-0.0), "-0"},
    {"infinity", harness::printed(-std::numeric_limits<double>::infinity()), "-inf"},
    {"nan", harness::printed(std::numeric_limits<double>::quiet_NaN()), "nan"},
    {"float", harness::printed(0.1f), "0.1"},
    {"long_double", harness::printed(0.5L), "0.5"},
    {"enum", harness::printed(inventory::alpha), "3"},
    {"scoped_enum", harness::printed(inventory::scoped::minus_one), "-1"},
    {"enum_with_stream", harness::printed(inventory::named::north), "north"},
    {"optional", harness::printed(std::optional<int>(5)), "optional(5)"},
    {"nullopt", harness::printed(std::optional<std::string>()), "nullopt"},
    {"variant", harness::printed(std::variant<int, std::string>("x")), R"(variant<1>("x"))"},
    {"pair", harness::printed(std::pair<int, std::string>(1, "one")), R"((1, "one"))"},
    {"tuple", harness::printed(std::tuple<char, bool, double>('c', false, 2.5)),
     "('c', false, 2.5)"},
    {"empty_tuple", harness::printed(std::tuple<>()), "()"},
    {"vector", harness::printed(std::vector<int>{1, 2, 3}), "[1, 2, 3]"},
    {"empty_vector", harness::printed(std::vector<int>()), "[]"},
    {"nested", harness::printed(std::vector<std::vector<int>>{{1}, {}}), "[[1], []]"},
    {"array", harness::printed(std::array<int, 2>{7, 8}), "[7, 8]"},
    {"c_array", harness::printed(numbers), "[1, 2, 3]"},
    {"span", harness::printed(std::span<const int>(numbers).subspan(1)), "[2, 3]"},
    {"set", harness::printed(std::set<std::string>{"b", "a"}), R"({"a", "b"})"},
    {"map", harness::printed(std::map<int, std::string>{{2, "two"}, {1, "one"}}),
     R"({1: "one", 2: "two"})"},
    {"long_range", harness::printed(std::vector<int>(35, 0)),
     "[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
     "0, "
     "0, ... (3 more)]"},
    {"path", harness::printed(std::filesystem::path("dir/file")), R"("dir/file")"},
    {"describe", harness::printed(inventory::item{7}), "item #7"},
    {"describe_before_stream", harness::printed(inventory::labelled{1}), "describe"},
    {"stream", harness::printed(inventory::streamed{3}), "streamed #3"},
    {"exception", harness::printed(std::runtime_error("disk on fire")), "disk on fire"},
    {"bytes", harness::printed(inventory::plain{0x0102, 0xA0B0}), "(4-byte object: 02 01 b0 a0)"},
    {"range_of_describable", harness::printed(std::vector<inventory::item>{{1}, {2}}),
     "[item #1, item #2]"},
};

}  // namespace

// The work was done when the table was built; the body just compares the two stored texts.
HARNESS_TABLE_TEST(printed, print_cases) {
  harness::check_eq(row.actual, row.expected);
}

namespace {

// Bytes that are not UTF-8 show as \xNN, each byte of a maximal invalid subpart on its own; valid
// characters of any length stay as they are. A literal backslash is doubled, so "\\xff" (text)
// and "\xff" (a byte) print apart.
struct escape_case {
  // Views are enough here because the rows are built from string literals, which live as long as
  // the program. A view made from a literal ends at its first NUL, so a row with an embedded zero
  // byte would need an explicit length.
  std::string_view label;
  std::string_view bytes;
  std::string_view expected;
};

// In lone_continuation the literal is split because a hex escape takes as many hex digits as
// follow: "\x80b" would be read as one escape. Expected texts in raw strings contain the backslash
// itself; rows that keep a valid character use ordinary literals with "\\x". For "\xe2\xc3\xa9",
// e2 needs a continuation byte and c3 is not one, so e2 is escaped alone and reading restarts at
// c3, which with a9 forms a whole character that stays.
constexpr escape_case escape_cases[] = {
    {"valid_two_bytes", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
    {"valid_three_bytes", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
    {"valid_four_bytes", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    {"lone_continuation",
     "a\x80"
     "b",
     R"("a\x80b")"},
    {"continuation_after_a_whole_character", "\xc3\xa9\xa9", "\"\xc3\xa9\\xa9\""},
    {"truncated_at_the_end", "\xe2\x82", R"("\xe2\x82")"},
    {"truncated_before_ascii", "\xe2\x82z", R"("\xe2\x82z")"},
    {"truncated_four_bytes", "\xf0\x9f\x98!", R"("\xf0\x9f\x98!")"},
    {"truncated_before_a_whole_character", "\xe2\xc3\xa9", "\"\\xe2\xc3\xa9\""},
    {"overlong_two_bytes", "\xc0\xaf", R"("\xc0\xaf")"},
    {"overlong_three_bytes", "\xe0\x80\xaf", R"("\xe0\x80\xaf")"},
    {"overlong_four_bytes", "\xf0\x8f\xbf\xbf", R"("\xf0\x8f\xbf\xbf")"},
    {"surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
    {"above_the_last_character", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
    {"never_a_lead", "\xf5\xfe\xff", R"("\xf5\xfe\xff")"},
    {"a_backslash_and_text", R"(\xff)", R"("\\xff")"},
    {"escapes_among_other_escapes", "\xff\n\"", R"("\xff\n\"")"},
};

}  // namespace

HARNESS_TABLE_TEST(printed_bytes, escape_cases) {
  const std::string expected(row.expected);
  // The same bytes go through an owning string, a direct call to quoted() and a string_view, and
  // the three must give identical text, surrounding quotes included.
  harness::check_eq(harness::printed(std::string(row.bytes)), expected);
  harness::check_eq(harness::quoted(row.bytes), expected, "quoted");
  harness::check_eq(harness::printed(row.bytes), expected, "a string_view");
}

HARNESS_TEST(every_byte_from_80_to_ff_alone_prints_as_an_escape) {
  // The counter is an int because an 8-bit one could never exceed 0xFF and the loop would not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string alone(1, static_cast<char>(byte));
    // The text takes 6 characters, two quotes, a backslash, an x and two digits, plus the
    // terminating NUL, so 16 is ample.
    char expected[16];
    // The doubled backslash yields a literal one: 0x80 gives "\x80" in quotes. %x expects an
    // unsigned argument, hence the cast.
    std::snprintf(expected, sizeof expected, "\"\\x%02x\"", static_cast<unsigned>(byte));
    harness::check_eq(harness::printed(alone), std::string(expected));
  }
}

// Text from describe(), operator<< or what() is shown without surrounding quotes, yet its invalid
// bytes are still escaped.
HARNESS_TEST(text_a_value_brings_shows_its_bytes_as_escapes) {
  // The stray ff becomes four characters of text, while c3 a9 right after it is a valid character
  // and passes through.
  harness::check_eq(harness::printed(inventory::raw_label{"id \xff\xc3\xa9"}), "id \\xff\xc3\xa9",
                    "describe");
  harness::check_eq(harness::printed(inventory::raw_stream{}), R"(streamed \xff)", "operator<<");
  harness::check_eq(harness::printed(std::runtime_error("bad \xfe")), R"(bad \xfe)", "what()");
  // E2 opens a three-byte sequence that ends here, so even a string typed as UTF-8 is checked and
  // not taken at its word.
  harness::check_eq(harness::printed(std::u8string{u8'a', static_cast<char8_t>(0xE2)}),
                    R"("a\xe2")", "u8string");
  // Elements are quoted and escaped one by one, then joined; the brackets and comma come from the
  // range.
  harness::check_eq(harness::printed(std::vector<std::string>{"\xff", "ok"}), R"(["\xff", "ok"])",
                    "elements");
  // The error text takes a separate entry point from printed(), so its escaping is checked on its
  // own.
  harness::check_eq(harness::impl::render_error(inventory::raw_label{"\xc0"}), R"(\xc0)",
                    "unwrap's rendering");
}

HARNESS_TEST(pointers_print_as_distinct_addresses) {
  int first = 0;
  int second = 0;
  // The address differs between runs, so the checks rely on its prefix and on comparisons and not
  // on a fixed text.
  const std::string shown = harness::printed(&first);
  harness::check_eq(shown.substr(0, 2), "0x");
  // Both variables are alive at once, so their addresses, and therefore their texts, must differ.
  harness::check_ne(shown, harness::printed(&second));
  // The pointee type must not affect the result: the same address as const void* gives the same
  // text as int*.
  harness::check_eq(harness::printed(static_cast<const void*>(&first)), shown);
}

namespace {

// As in print_case, the text is computed in the table since the operands differ in type. An empty
// expected text means there is no difference to report: equal operands, a null C string, or values
// that are not text or ranges.
struct difference_case {
  std::string label;
  std::string actual;
  std::string expected;
};

const std::vector<difference_case> difference_cases = {
    {"equal_strings", harness::impl::first_difference(std::string("same"), "same"), ""},
    {"first_character", harness::impl::first_difference(std::string("abc"), "xbc"),
     "first difference at index 0: 'a' vs 'x'"},
    {"left_shorter", harness::impl::first_difference(std::string_view("ab"), "abc"),
     "first difference at index 2: (end) vs 'c'"},
    {"right_shorter", harness::impl::first_difference("abc", std::string("a")),
     "first difference at index 1: 'b' vs (end)"},
    {"at_a_line_end",
     harness::impl::first_difference(std::string("one\ntwo"), std::string("one\n\ntwo")),
     "first difference at index 4 (line 2, column 1): 't' vs '\\n'\n"
     "   left line 2: \"two\"\n"
     "  right line 2: \"\""},
    {"null_c_string", harness::impl::first_difference(static_cast<const char*>(nullptr), "a"), ""},
    {"equal_ranges",
     harness::impl::first_difference(std::vector<int>{1, 2}, std::array<int, 2>{1, 2}), ""},
    {"ranges_of_mixed_signedness",
     harness::impl::first_difference(std::vector<int>{-1}, std::vector<unsigned>{4294967295u}),
     "first difference at index 0: -1 vs 4294967295"},
    {"map_entries",
     harness::impl::first_difference(std::map<int, char>{{1, 'a'}}, std::map<int, char>{{1, 'b'}}),
     "first difference at index 0: 1: 'a' vs 1: 'b'"},
    {"not_comparable", harness::impl::first_difference(1, 2), ""},
    {"lines_with_bytes_that_are_not_utf8",
     harness::impl::first_difference(std::string("\xff"
                                                 "a\nb"),
                                     std::string("\xff"
                                                 "b\nb")),
     "first difference at index 1 (line 1, column 2): 'a' vs 'b'\n"
     "   left line 1: \"\\xffa\"\n"
     "  right line 1: \"\\xffb\""},
};

}  // namespace

HARNESS_TABLE_TEST(first_difference, difference_cases) {
  // Rows with an empty expected text matter as much as the others: a message produced for equal or
  // incomparable operands fails here.
  harness::check_eq(row.actual, row.expected);
}

namespace {

// The expected distance is a 64-bit count so that it can hold the maximum value, which stands for
// NaN.
struct ulps_case {
  std::string_view label;
  double left;
  double right;
  std::uint64_t expected;
};

// Both zeros count as one point, so from the smallest negative subnormal to the smallest positive
// one is 2 steps, not 3. Infinity lies one step past the largest finite value. NaN gets the
// largest count, so it is never mistaken for a near neighbour.
const ulps_case ulps_cases[] = {
    {"equal", 1.5, 1.5, 0},
    {"zeros_of_both_signs", 0.0, -0.0, 0},
    {"neighbours", 1.0, std::nextafter(1.0, 2.0), 1},
    {"across_zero", -std::numeric_limits<double>::denorm_min(),
     std::numeric_limits<double>::denorm_min(), 2},
    {"largest_to_infinity", std::numeric_limits<double>::max(),
     std::numeric_limits<double>::infinity(), 1},
    {"nan", std::numeric_limits<double>::quiet_NaN(), 1.0,
     std::numeric_limits<std::uint64_t>::max()},
};

}  // namespace

HARNESS_TABLE_TEST(ulps_between, ulps_cases) {
  harness::check_eq(harness::impl::ulps_between(row.left, row.right), row.expected);
  // Swapping the operands guards against an unsigned subtraction that wraps when the smaller value
  // comes first.
  harness::check_eq(harness::impl::ulps_between(row.right, row.left), row.expected, "symmetric");
}

HARNESS_TEST(float_ulps_are_counted_in_single_precision) {
  // The next float after 1 is 2^-23 away. If the operands were widened to double first, the same
  // gap would count as 2^29 steps instead of 1.
  harness::check_eq(harness::impl::ulps_between(1.0f, std::nextafter(1.0f, 2.0f)), 1);
  // The limit is inclusive: a distance of 1 passes with a limit of 1.
  harness::check_near_ulps(1.0f, std::nextafter(1.0f, 2.0f), 1);
}

HARNESS_TEST(integers_of_any_signedness_compare_by_value) {
  // The built-in operator would convert -1 to unsigned, giving 4294967295, and this would be
  // false.
  harness::check_lt(-1, 0u);
  harness::check_ne(-1, std::numeric_limits<unsigned>::max());
  harness::check_ge(std::uint64_t{5}, 5);
  // holds() returns the result of the comparison, so a relation that must be false can be tested
  // without a failing check.
  harness::check(!harness::impl::holds<harness::impl::relation::eq>(-1, 4294967295u),
                 "-1 is not 4294967295");
}

HARNESS_TEST(characters_compare_by_value_with_integers_and_characters) {
  using harness::impl::holds;
  using harness::impl::relation;
  // The operands are compared as numbers, so character types of different widths mix freely with
  // each other and with integers.
  harness::check_eq(U'a', 97);
  harness::check_eq(u8'a', 'a');
  harness::check_lt(u'a', U'b');
  // The language would turn -1 into 0xFFFFFFFF here; by value they differ.
  harness::check(!holds<relation::eq>(static_cast<char32_t>(0xFFFFFFFF), -1),
                 "U+FFFFFFFF is not -1");
  // With the built-in conversion -1 would become 0xFFFFFFFF, the largest value, and would not be
  // below zero.
  harness::check(holds<relation::lt>(-1, U'\0'), "-1 is below every char32_t");
  // Index 0 matches because 'a' is 97; at index 1 'b' is 98 against 99. Each side is shown by its
  // own element type, a character on the left and a number on the right.
  harness::check_eq(
      harness::impl::first_difference(std::u32string(U"ab"), std::vector<int>{97, 99}),
      "first difference at index 1: 'b' vs 99");
}

HARNESS_TEST(integers_and_floating_point_compare_as_the_language_converts_them) {
  using harness::impl::holds;
  using harness::impl::relation;
  harness::check_eq(1, 1.0f);
  // The 64-bit integer is converted to double, not 0.5 to an integer, which would lose the
  // fraction.
  harness::check_lt(0.5, std::uint64_t{1});
  harness::check_gt(-0.5, -1);
  // 2^24 + 1 becomes 2^24 as a float: the comparison the user wrote says equal.
  harness::check(holds<relation::eq>(16777217, 16777216.0f), "2^24 + 1 as a float");
  // A double has 53 bits of precision and holds 16777217 exactly, so the same integer that equals
  // the float differs here.
  harness::check(!holds<relation::eq>(16777217, 16777216.0), "2^24 + 1 as a double");
}

HARNESS_TEST(c_strings_order_by_content_and_null_first) {
  // Null pointers are ordered without being read: two nulls are equal, and null sorts before even
  // the empty string. For unequal texts just the sign of the result is checked.
  harness::check_eq(harness::impl::c_text_order(nullptr, nullptr), 0);
  harness::check_lt(harness::impl::c_text_order(nullptr, ""), 0);
  harness::check_gt(harness::impl::c_text_order("b", "a"), 0);
  // A local array has its own address, distinct from the literal's, so the equality below can hold
  // only if the contents are compared.
  const char buffer[] = "text";
  harness::check_eq(buffer, static_cast<const char*>("text"));
}

HARNESS_MAIN()

// Integers of mixed types compare by value through harness::impl::integer_equal and integer_less,
// which the headers use in place of C++20's std::cmp_equal and std::cmp_less (the headers are
// C++17): the same answer as those, for every pair of values at the edges of the integer types.
HARNESS_TEST(integers_compare_by_value_as_std_cmp_does) {
  // A tuple keeps the type of each value; a vector would convert them all to one type and no mixed
  // pair would remain. Plain char and bool are absent because std::cmp_equal and std::cmp_less do
  // not accept them.
  const auto values = std::make_tuple(
      static_cast<signed char>(-128), static_cast<signed char>(127), static_cast<unsigned char>(0),
      static_cast<unsigned char>(255), short{-1}, static_cast<unsigned short>(65535), -1, 0,
      std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0u,
      std::numeric_limits<unsigned>::max(), -1L, std::numeric_limits<long long>::min(),
      std::numeric_limits<unsigned long long>::max(), 1ull);
  std::size_t pairs = 0;
  std::apply(
      [&](auto... left) {
        // Called once per left value, it unpacks the tuple again as the right operands. The fold
        // then runs both comparisons and the count for each pair, so every ordered pair is
        // covered, including a value with itself. The messages name the operands, since the
        // compared results are just booleans.
        const auto compare_with = [&](auto one) {
          std::apply(
              [&](auto... right) {
                ((harness::expect_eq(harness::impl::integer_equal(one, right),
                                     std::cmp_equal(one, right),
                                     harness::printed(one) + " == " + harness::printed(right)),
                  harness::expect_eq(harness::impl::integer_less(one, right),
                                     std::cmp_less(one, right),
                                     harness::printed(one) + " < " + harness::printed(right)),
                  ++pairs),
                 ...);
              },
              values);
        };
        (compare_with(left), ...);
      },
      values);
  // 16 values on each side make 16 * 16 = 256 pairs, which proves that the folds really ran. The
  // number must follow the tuple: a 17th value makes it 289.
  harness::check_eq(pairs, 256);
}
