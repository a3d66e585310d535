// Test selection, seeded shuffling and the plain listing, over small descriptor tables.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness/harness.hpp"
#include "report/listing.hpp"
#include "selection/select.hpp"

namespace {

using harness::test_descriptor;
using harness::impl::ignored_tests;
using harness::impl::planned_test;
using harness::impl::selection;
using harness::impl::selection_rules;

// These five names stand in ascending order, and the filters below rely on what they contain:
// "rotation" is in exactly two of them, "write_log_line" in two, and "creates" and "triggers" in
// one each. Renaming one changes the expected counts.
constexpr std::string_view file_write =
    "file_write_succeeds_regardless_of_mirror_to_console_setting";
constexpr std::string_view removes_oldest = "rotation_removes_oldest_file_when_max_files_exceeded";
constexpr std::string_view triggers = "rotation_triggers_when_active_log_reaches_max_bytes";
constexpr std::string_view appends = "write_log_line_appends_multiple_lines_to_same_file";
constexpr std::string_view creates = "write_log_line_creates_file_and_appends_content";

// Must stay alive and in place as long as the table below, which holds addresses of these
// elements.
const std::array<test_descriptor, 5> logging_descriptors = {
    test_descriptor{.name = file_write}, test_descriptor{.name = removes_oldest},
    test_descriptor{.name = triggers}, test_descriptor{.name = appends},
    test_descriptor{.name = creates}};
// Kept in ascending name order, because the expected texts list tests in table order and shards
// are dealt by position in it.
const std::array<const test_descriptor*, 5> logging_table = {
    &logging_descriptors[0], &logging_descriptors[1], &logging_descriptors[2],
    &logging_descriptors[3], &logging_descriptors[4]};

// One plain test, one marked ignored, one expected to fail.
const std::array<test_descriptor, 3> mixed_descriptors = {
    test_descriptor{.name = "alpha"},
    test_descriptor{.name = "beta", .ignore = true, .ignore_message = "slow"},
    test_descriptor{.name = "gamma", .should_fail = {.expected = true}}};
const std::array<const test_descriptor*, 3> mixed_table = {
    &mixed_descriptors[0], &mixed_descriptors[1], &mixed_descriptors[2]};

// Turns a plan into one line per test, so that a single string comparison checks which tests were
// chosen, their order and their ignored marks at once.
std::string render(const std::vector<planned_test>& tests) {
  std::string text;
  for (const planned_test& planned : tests) {
    text += planned.test->name;
    text += planned.ignored ? " (ignored)\n" : "\n";
  }
  return text;
}

// Adds the count without a final line end, the form that check_selections builds. An empty plan
// from the five-test table gives just "filtered out: 5".
std::string render(const selection& selected) {
  return render(selected.tests) + "filtered out: " + std::to_string(selected.filtered_out);
}

// Expected text for tests planned to run. Its line format has to match what render writes for an
// unmarked test.
std::string lines(std::vector<std::string_view> names) {
  std::string text;
  for (const std::string_view name : names) {
    text += name;
    text += '\n';
  }
  return text;
}

// The counterpart of lines for tests marked ignored; the suffix must stay the same as the one in
// render.
std::string ignored_lines(std::vector<std::string_view> names) {
  std::string text;
  for (const std::string_view name : names) {
    text += name;
    text += " (ignored)\n";
  }
  return text;
}

// One row for check_selections. Rules that a row doesn't name keep their defaults, so `{}` is a
// run without options.
struct selection_case {
  std::string name;
  selection_rules rules;
  std::string expected_tests;
  std::size_t filtered_out;
};

// Takes a span so that the tables of five and of three descriptors both fit. The row's name goes
// along with each comparison to tell which row failed.
void check_selections(std::span<const test_descriptor* const> table,
                      const std::vector<selection_case>& cases) {
  for (const selection_case& c : cases) {
    harness::expect_eq(render(harness::impl::select_tests(table, c.rules)),
                       c.expected_tests + "filtered out: " + std::to_string(c.filtered_out),
                       c.name);
  }
}

}  // namespace

// Several filters widen the selection, a skip narrows it afterwards, and exact applies to both
// kinds. The count is the table's size less what is selected: filter "rotation" keeps two tests,
// skip "triggers" drops one of them, so one is left and four are filtered out. Reporting all tests
// as ignored only marks them and leaves the count alone.
HARNESS_TEST(filters_and_skips_select_from_the_logging_table) {
  const std::string all = lines({file_write, removes_oldest, triggers, appends, creates});
  check_selections(
      logging_table,
      {
          {"no filter", {}, all, 0},
          {"rotation", {.filters = {"rotation"}}, lines({removes_oldest, triggers}), 3},
          {"rotation and creates keep table order",
           {.filters = {"creates", "rotation"}},
           lines({removes_oldest, triggers, creates}),
           2},
          {"a filter matching nothing", {.filters = {"nothing_like_this"}}, "", 5},
          {"an empty filter matches every name", {.filters = {""}}, all, 0},
          {"--exact with part of a name", {.filters = {"rotation"}, .exact = true}, "", 5},
          {"--exact with a whole name",
           {.filters = {std::string(triggers)}, .exact = true},
           lines({triggers}),
           4},
          {"--skip",
           {.skip = {"write_log_line"}},
           lines({file_write, removes_oldest, triggers}),
           2},
          {"filter then skip",
           {.filters = {"rotation"}, .skip = {"triggers"}},
           lines({removes_oldest}),
           4},
          {"--exact skip with part of a name", {.skip = {"rotation"}, .exact = true}, all, 0},
          {"--exact skip with a whole name",
           {.skip = {std::string(appends)}, .exact = true},
           lines({file_write, removes_oldest, triggers, creates}),
           1},
          {"--ignored without ignored tests", {.ignored = ignored_tests::only}, "", 5},
          {"--include-ignored", {.ignored = ignored_tests::include}, all, 0},
          {"--bench reports every test ignored",
           {.report_all_ignored = true},
           ignored_lines({file_write, removes_oldest, triggers, appends, creates}),
           0},
          {"--bench with a filter",
           {.filters = {"rotation"}, .report_all_ignored = true},
           ignored_lines({removes_oldest, triggers}),
           3},
      });
}

// An ignored test stays in the plan with its mark and isn't counted as filtered out, whereas an
// excluded should-fail test is. With `only`, beta loses its mark and the other two are counted.
// Filtering for "alpha" as well leaves nothing, since alpha isn't ignored, so all three are
// counted.
HARNESS_TEST(ignored_and_should_fail_tests_follow_their_options) {
  check_selections(
      mixed_table,
      {
          {"an ignored test is planned as ignored", {}, "alpha\nbeta (ignored)\ngamma\n", 0},
          {"--include-ignored runs it",
           {.ignored = ignored_tests::include},
           "alpha\nbeta\ngamma\n",
           0},
          {"--ignored runs only it", {.ignored = ignored_tests::only}, "beta\n", 2},
          {"--ignored after a filter",
           {.filters = {"alpha"}, .ignored = ignored_tests::only},
           "",
           3},
          {"--exclude-should-fail drops the expected failure",
           {.exclude_should_fail = true},
           "alpha\nbeta (ignored)\n",
           1},
          {"--bench ignores even what --include-ignored would run",
           {.ignored = ignored_tests::include, .report_all_ignored = true},
           "alpha (ignored)\nbeta (ignored)\ngamma (ignored)\n",
           0},
      });
}

// A shard is written as zero-based index, then total. Over five tests, shard 0 of 2 takes
// positions 0, 2 and 4, and shard 1 takes 1 and 3. Positions are counted after filtering:
// "rotation" and "write_log_line" leave four tests, of which shard 1 of 2 gets the second and
// fourth, triggers and creates, so three are filtered out.
HARNESS_TEST(shards_deal_out_the_selection_in_name_order) {
  using harness::impl::test_shard;
  // The documented assignment: the selection, after filters, skips and the ignored tests'
  // handling, dealt out round-robin in table order.
  check_selections(
      logging_table,
      {
          {"shard 0 of 2", {.shard = test_shard{0, 2}}, lines({file_write, triggers, creates}), 2},
          {"shard 1 of 2", {.shard = test_shard{1, 2}}, lines({removes_oldest, appends}), 3},
          {"the shard is taken after the filters",
           {.filters = {"rotation", "write_log_line"}, .shard = test_shard{1, 2}},
           lines({triggers, creates}),
           3},
          {"more shards than tests leave some empty",
           {.filters = {"rotation"}, .shard = test_shard{2, 3}},
           "",
           5},
          {"one shard is the whole selection",
           {.shard = test_shard{0, 1}},
           lines({file_write, removes_oldest, triggers, appends, creates}),
           0},
      });
  // beta is at position 1 of the whole table and so falls to shard 1 of 2, still marked. Once
  // `only` has removed alpha and gamma it is at position 0, which moves it to shard 0.
  check_selections(mixed_table, {
                                    {"an ignored test belongs to a shard like any other",
                                     {.shard = test_shard{1, 2}},
                                     "beta (ignored)\n",
                                     2},
                                    {"--ignored before the shard",
                                     {.ignored = ignored_tests::only, .shard = test_shard{0, 2}},
                                     "beta\n",
                                     2},
                                });
}

HARNESS_TEST(shards_partition_any_selection) {
  // 1 to 40 tests, 1 to 9 shards, with and without a filter: the shards are disjoint, together
  // hold exactly the unsharded selection, differ in size by one test at most, and count every
  // other test as filtered out.
  std::vector<std::string> names;
  // Every third name gets the "odd_" prefix, 14 of the 40, so the filter below selects a real
  // subset. Starting at 100 keeps all numbers three digits long, which makes text order agree with
  // numeric order within a prefix.
  for (int i = 0; i < 40; ++i) {
    names.push_back((i % 3 == 0 ? "odd_" : "plain_") + std::to_string(100 + i));
  }
  // Filled only once names is complete, as the descriptors refer to those strings and a growing
  // vector could move them.
  std::vector<harness::test_descriptor> descriptors;
  for (const std::string& name : names) {
    descriptors.push_back({.name = name});
  }
  // Steps through 1, 4, 7 and so on up to 40, so both the smallest and the full table are covered.
  // Pointers into descriptors are taken only now that it no longer grows.
  for (std::size_t count = 1; count <= descriptors.size(); count += 3) {
    std::vector<const harness::test_descriptor*> table;
    for (std::size_t i = 0; i < count; ++i) {
      table.push_back(&descriptors[i]);
    }
    // The prefixes alternate, so the first count descriptors aren't in name order: four of them
    // sort to odd_100, odd_103, plain_101, plain_102. Only the pointers move; the descriptors stay
    // where they are.
    std::sort(table.begin(), table.end(),
              [](const auto* a, const auto* b) { return a->name < b->name; });
    for (const std::vector<std::string>& filters :
         {std::vector<std::string>{}, std::vector<std::string>{"odd_"}}) {
      // The same rules without a shard give the reference that the shards together must add up to.
      const selection whole = harness::impl::select_tests(table, {.filters = filters});
      // Totals larger than the selection are meant to occur: one test over nine shards leaves
      // eight of them empty.
      for (std::size_t total = 1; total <= 9; ++total) {
        const std::string what = std::to_string(count) + " tests, " + std::to_string(total) +
                                 " shards" + (filters.empty() ? "" : ", filtered");
        std::vector<const harness::test_descriptor*> seen;
        // Starts at an upper bound, as no shard can hold more than count tests, while largest
        // starts at zero; the first shard then sets both.
        std::size_t smallest = count;
        std::size_t largest = 0;
        for (std::size_t index = 0; index < total; ++index) {
          const selection part = harness::impl::select_tests(
              table, {.filters = filters, .shard = harness::impl::test_shard{index, total}});
          // Tests rejected by the filter and tests dealt to other shards are counted alike. With
          // four tests, the "odd_" filter and two shards, each shard holds one test and reports
          // three filtered out.
          harness::check(part.filtered_out + part.tests.size() == count,
                         [&] { return what + ": the other shards' tests are not filtered out"; });
          for (const planned_test& planned : part.tests) {
            seen.push_back(planned.test);
          }
          smallest = std::min(smallest, part.tests.size());
          largest = std::max(largest, part.tests.size());
        }
        // Shards interleave the table, so their tests are collected out of order and both sides
        // are sorted by address before comparing. A vector keeps duplicates: a test dealt to two
        // shards makes seen longer than expected and fails the check.
        std::sort(seen.begin(), seen.end());
        std::vector<const harness::test_descriptor*> expected =
            harness::impl::descriptors_of(whole);
        std::sort(expected.begin(), expected.end());
        harness::check(seen == expected,
                       [&] { return what + ": the shards are not a partition of the selection"; });
        // Ten tests over four shards give sizes 3, 3, 2 and 2. The subtraction is unsigned but
        // can't wrap, because total is at least 1 and so at least one shard has updated both
        // bounds.
        harness::check(largest - smallest <= 1, [&] { return what + ": unbalanced shards"; });
      }
    }
  }
}

// The expected orders come from an independent computation (FNV-1a over the seed's little-endian
// bytes and the name, then MurmurHash3's finaliser); they must not change between platforms or
// releases.
HARNESS_TEST(shuffling_gives_the_same_order_for_a_seed_everywhere) {
  struct shuffle_case {
    std::uint64_t seed;
    std::vector<std::string_view> expected;
  };
  // Seeds 0 and 18446744073709551615 are the two ends of the 64-bit range.
  const std::vector<shuffle_case> cases = {
      {0, {triggers, creates, file_write, appends, removes_oldest}},
      {42, {appends, triggers, removes_oldest, creates, file_write}},
      {18446744073709551615U, {creates, removes_oldest, file_write, appends, triggers}},
  };
  for (const shuffle_case& c : cases) {
    selection selected = harness::impl::select_tests(logging_table, {});
    // Index 1 is removes_oldest only while the plan is still in table order, so the mark has to be
    // set before shuffling.
    selected.tests[1].ignored = true;  // the mark travels with its test
    harness::impl::shuffle_tests(selected.tests, c.seed);
    std::string expected;
    for (const std::string_view name : c.expected) {
      expected += name;
      // Ties the mark to the name and not to a position: with seed 0 it is expected on the last
      // line, with the largest seed on the second.
      expected += name == removes_oldest ? " (ignored)\n" : "\n";
    }
    harness::expect_eq(render(selected.tests), expected, "seed " + std::to_string(c.seed));
  }
}

HARNESS_TEST(names_differing_in_their_last_byte_are_mixed_too) {
  // Numbered tests are common; a weak hash leaves them in (reverse) name order.
  static const std::string names[] = {"test_0", "test_1", "test_2", "test_3", "test_4",
                                      "test_5", "test_6", "test_7", "test_8", "test_9"};
  std::vector<harness::test_descriptor> descriptors;
  std::vector<const harness::test_descriptor*> table;
  for (const std::string& name : names) {
    descriptors.push_back({.name = name});
  }
  // A second loop, because addresses taken while descriptors was still growing could be left
  // dangling.
  for (const auto& descriptor : descriptors) {
    table.push_back(&descriptor);
  }
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    selection selected = harness::impl::select_tests(table, {});
    harness::impl::shuffle_tests(selected.tests, seed);
    const auto by_name = [](const planned_test& a, const planned_test& b) {
      return a.test->name < b.test->name;
    };
    // Checks both directions, since a fully reversed list is as poorly mixed as an unchanged one.
    // Fixed seeds keep the outcome the same from run to run.
    const bool ascending = std::is_sorted(selected.tests.begin(), selected.tests.end(), by_name);
    const bool descending = std::is_sorted(selected.tests.rbegin(), selected.tests.rend(), by_name);
    harness::expect(!ascending && !descending,
                    "seed " + std::to_string(seed) + " leaves the names in order");
  }
}

// Holds when a test's place depends on the seed and its own name, not on which others are
// selected. Seed 0 orders all five as triggers, creates, file_write, appends, removes_oldest, so
// the subset must come out as triggers, creates, removes_oldest.
HARNESS_TEST(a_shuffled_subset_keeps_its_relative_order) {
  for (std::uint64_t seed = 0; seed < 32; ++seed) {
    selection everything = harness::impl::select_tests(logging_table, {});
    selection subset =
        harness::impl::select_tests(logging_table, {.filters = {"rotation", "creates"}});
    harness::impl::shuffle_tests(everything.tests, seed);
    harness::impl::shuffle_tests(subset.tests, seed);
    std::vector<planned_test> expected;
    for (const planned_test& planned : everything.tests) {
      // Removes exactly the two names that the subset's filters don't match. Changing those
      // filters means changing this condition too.
      if (planned.test->name != file_write && planned.test->name != appends) {
        expected.push_back(planned);
      }
    }
    harness::expect_eq(render(subset.tests), render(expected), "seed " + std::to_string(seed));
  }
}

// A blank line parts the names from the totals only if there are names, and a count of one is
// written "1 test".
HARNESS_TEST(listing_names_each_test_and_counts_them) {
  struct listing_case {
    std::string name;
    selection_rules rules;
    std::string expected;
  };
  const std::vector<listing_case> cases = {
      {"all five",
       {},
       std::string(file_write) + ": test\n" + std::string(removes_oldest) + ": test\n" +
           std::string(triggers) + ": test\n" + std::string(appends) + ": test\n" +
           std::string(creates) + ": test\n\n5 tests, 0 benchmarks\n"},
      {"one",
       {.filters = {"triggers"}},
       std::string(triggers) + ": test\n\n1 test, 0 benchmarks\n"},
      {"none", {.filters = {"nothing_like_this"}}, "0 tests, 0 benchmarks\n"},
  };
  for (const listing_case& c : cases) {
    // descriptors_of reduces the plan to descriptors, so the listing gets neither the ignored
    // marks nor the filtered-out count.
    harness::expect_eq(harness::impl::listing_text(harness::impl::descriptors_of(
                           harness::impl::select_tests(logging_table, c.rules))),
                       c.expected, c.name);
  }
}

HARNESS_MAIN()

namespace {

// A test of its own beside a good neighbour, so that the problem found is that test's alone.
struct declared_name_case {
  std::string_view label;
  std::string_view name;
  // Written as in a declaration, each tag in its own brackets; empty for an untagged test.
  std::string_view tags;
  std::string_view problem;  // a part of the message, or empty for a table that runs
};

// Messages show a line feed or a bad byte escaped, so the expected parts contain `\\n` and
// `\\xc3`. In invalid_utf8 a lead byte is followed by "(" instead of a continuation byte. The
// literal in non_ascii is split because the "e" would otherwise be read as another digit of the
// hex escape before it.
constexpr declared_name_case declared_name_cases[] = {
    {"spaces_and_punctuation", "odd;names [with \"quotes\"] $HOME \\ and ]==] too", "", ""},
    {"non_ascii",
     "Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x89\xA4 4 KiB",
     "", ""},
    {"a_tab", "a\ttab", "", ""},
    {"empty", "", "", "has an empty name"},
    {"line_feed", "two\nlines", "", "\"two\\nlines\", declared at file.cpp:3:5, holds a line end"},
    {"carriage_return", "ends\r", "", "holds a line end"},
    {"invalid_utf8", "bad \xC3(", "",
     "\"bad \\xc3(\", declared at file.cpp:3:5, is not valid UTF-8"},
    {"overlong_utf8", "slash \xC0\xAF", "", "is not valid UTF-8"},
    {"tags", "tagged", "[cli][parse][my tag]", ""},
    {"tags_unclosed", "tagged", "[cli][parse", "a tag's `[` is never closed"},
    {"tags_unbracketed", "tagged", "cli", "each tag is written in brackets"},
    {"tags_apart", "tagged", "[cli] [parse]", "each tag is written in brackets"},
    {"tags_empty", "tagged", "[cli][]", "a tag is empty"},
    {"tags_semicolon", "tagged", "[a;b]", "holds `[`, `;`"},
    {"tags_nested", "tagged", "[a[b]]", "holds `[`, `;`"},
    {"tags_backslash", "tagged", "[a\\b]", "holds `[`, `;`"},
    {"tags_invalid_utf8", "tagged", "[\xFF]", "a tag is not valid UTF-8"},
};

}  // namespace

// Rows with an empty problem must give none; for the others the message has to contain the given
// part, so its remaining wording is free to change.
HARNESS_TABLE_TEST(declared_names_are_one_line_of_utf8_with_well_formed_tags, declared_name_cases) {
  // File name and the first two span numbers are what the messages quote as file.cpp:3:5.
  const test_descriptor test{
      .name = row.name, .source_file = "file.cpp", .span = {3, 5, 3, 9}, .tags = row.tags};
  // "~" sorts after the letters that the rows' names start with, so the table stays in name order
  // whichever row is tested.
  const test_descriptor neighbour{.name = "~ after every other name"};
  const std::array<const test_descriptor*, 2> table = {&test, &neighbour};
  const auto problem = harness::impl::table_problem(table);
  if (row.problem.empty()) {
    harness::check(!problem.has_value(), problem.value_or(""));
  } else {
    // Comes before the next line, which dereferences the optional.
    harness::check(problem.has_value(), "the table is rejected");
    harness::check(problem->find(row.problem) != std::string::npos, *problem);
  }
}

HARNESS_TEST(json_listing_lists_tags_only_for_tagged_tests) {
  const test_descriptor tagged{.name = "Valid option names", .tags = "[cli][parse]"};
  const test_descriptor plain{.name = "plain"};
  const std::array<const test_descriptor*, 2> table = {&tagged, &plain};
  const std::string listing = harness::impl::json_listing_text(table);
  // Start of the second test's line. Without any line end, npos + 1 wraps to 0, the first line is
  // taken as empty and the check below fails.
  const std::size_t second_line = listing.find('\n') + 1;
  // Compares a position, not mere presence: the tags must begin right where the text up to "kind"
  // ends. The closing comma in the pattern requires another field after them.
  harness::check_eq(
      listing.substr(0, second_line).find(",\"tags\":[\"cli\",\"parse\"],"),
      std::string_view(
          R"({"type":"test","event":"discovered","name":"Valid option names","kind":"unit")")
          .size());
  // Searches from the second line on, because the first one does contain "tags".
  harness::check_eq(listing.find("tags", second_line), std::string::npos);
}
