#include "selection/select.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "harness/print.hpp"
#include "selection/tags.hpp"

namespace harness::impl {

namespace {

// Without `exact` a pattern matches anywhere in the name, so an empty pattern matches every name.
bool matches(std::string_view name, const std::string& pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

// An empty pattern list matches nothing, which is why `kept` tests for empty filters separately
// but can pass the skip list straight in.
bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

// Each rule can only drop a test, so a name that matches both a filter and a skip pattern is
// dropped.
bool kept(const test_descriptor& test, const selection_rules& rules) {
  if (!rules.filters.empty() && !matches_any(test.name, rules.filters, rules.exact)) {
    return false;
  }
  if (matches_any(test.name, rules.skip, rules.exact)) {
    return false;
  }
  if (rules.ignored == ignored_tests::only && !test.ignore) {
    return false;
  }
  return !(rules.exclude_should_fail && test.should_fail.expected);
}

/// Where a test is declared, as "file:line:column", for messages about the table.
std::string declaration_site(const test_descriptor& test) {
  if (test.source_file.empty()) {
    return "(an unknown place)";
  }
  return std::string(test.source_file) + ':' + std::to_string(test.span.start_line) + ':' +
         std::to_string(test.span.start_column);
}

/// What is wrong with a test's own name or tags, by themselves. A name may be any text that reads
/// as one line: reports put each on a line of its own, and CTest runs it by that text.
std::optional<std::string> descriptor_problem(const test_descriptor& test) {
  // The messages are built only for a test that has a problem: this runs on every start-up.
  const auto named = [&] {
    return "test name " + quoted(test.name) + ", declared at " + declaration_site(test);
  };
  if (test.name.empty()) {
    return "the test declared at " + declaration_site(test) + " has an empty name";
  }
  if (test.name.find_first_of("\n\r") != std::string_view::npos) {
    return named() + ", holds a line end";
  }
  if (!is_valid_utf8(test.name)) {
    return named() + ", is not valid UTF-8";
  }
  if (auto problem = tags_problem(test.tags)) {
    return "the tags " + quoted(test.tags) + " of test `" + std::string(test.name) +
           "`, declared at " + declaration_site(test) + ", are malformed: " + *problem +
           " (write them as \"[one][two]\")";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> table_problem(std::span<const test_descriptor* const> tests) {
  for (const test_descriptor* test : tests) {
    if (auto problem = descriptor_problem(*test)) {
      return problem;
    }
  }
  for (std::size_t i = 1; i < tests.size(); ++i) {
    if (tests[i - 1]->name == tests[i]->name) {
      // In the order of the sources, which static initialisation across files does not keep.
      const auto place = [](const test_descriptor* test) {
        return std::tuple(test->source_file, test->span.start_line, test->span.start_column);
      };
      const auto [earlier, later] = std::minmax(
          tests[i - 1], tests[i], [&](auto* a, auto* b) { return place(a) < place(b); });
      const std::string first = declaration_site(*earlier);
      const std::string second = declaration_site(*later);
      const std::string places =
          first == second ? "declared twice at " + first + " (a table's label used twice?)"
                          : "declared at " + first + " and at " + second;
      return "duplicate test name `" + std::string(tests[i]->name) + "`, " + places;
    }
    if (tests[i - 1]->name > tests[i]->name) {
      return "the test table is not in ascending order of names: `" +
             std::string(tests[i - 1]->name) + "` comes before `" + std::string(tests[i]->name) +
             "`";
    }
  }
  return std::nullopt;
}

selection select_tests(std::span<const test_descriptor* const> table,
                       const selection_rules& rules) {
  selection chosen;
  for (const test_descriptor* test : table) {
    if (!kept(*test, rules)) {
      ++chosen.filtered_out;
      continue;
    }
    // With `ignored_tests::skip` an ignored test stays in the selection and is marked, so that it
    // is still reported; it does not count as filtered out.
    const bool ignored =
        rules.report_all_ignored || (test->ignore && rules.ignored == ignored_tests::skip);
    chosen.tests.push_back(planned_test{.test = test, .ignored = ignored});
  }
  // Sharding comes last so that it divides the tests that survived the rules, and it adds the ones
  // it drops to the same count.
  if (rules.shard) {
    keep_shard(chosen, *rules.shard);
  }
  return chosen;
}

std::vector<const test_descriptor*> descriptors_of(const selection& selected) {
  std::vector<const test_descriptor*> tests;
  tests.reserve(selected.tests.size());
  for (const planned_test& planned : selected.tests) {
    tests.push_back(planned.test);
  }
  return tests;
}

}  // namespace harness::impl
