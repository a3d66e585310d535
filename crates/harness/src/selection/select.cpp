#include "selection/select.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace harness::impl {

namespace {

bool matches(std::string_view name, const std::string& pattern, bool exact) {
  return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

bool kept(const test_descriptor& test, const options& opts) {
  if (!opts.filters.empty() && !matches_any(test.name, opts.filters, opts.exact)) {
    return false;
  }
  if (matches_any(test.name, opts.skip, opts.exact)) {
    return false;
  }
  if (opts.ignored == ignored_tests::only && !test.ignore) {
    return false;
  }
  return !(opts.exclude_should_fail && test.should_fail.expected);
}

}  // namespace

selection select_tests(std::span<const test_descriptor* const> table, const options& opts) {
  // Benchmarks run instead of tests unless --test asks for both; there are no benchmarks here.
  const bool run_tests = !opts.bench || opts.test;
  selection chosen;
  for (const test_descriptor* test : table) {
    if (!kept(*test, opts)) {
      ++chosen.filtered_out;
      continue;
    }
    const bool ignored = !run_tests || (test->ignore && opts.ignored == ignored_tests::skip);
    chosen.tests.push_back(planned_test{test, ignored});
  }
  return chosen;
}

}  // namespace harness::impl
