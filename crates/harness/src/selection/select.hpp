#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/options.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

struct planned_test {
  const test_descriptor* test = nullptr;
  bool ignored = false;  // reported as ignored without running
};

struct selection {
  std::vector<planned_test> tests;  // in table order
  std::size_t filtered_out = 0;
};

/// The tests a run covers, in table order: name filters, then --skip, then the ignored tests'
/// handling and --exclude-should-fail; every test dropped on the way counts as filtered out.
/// Under --bench without --test every selected test is planned as ignored.
selection select_tests(std::span<const test_descriptor* const> table, const options& opts);

/// Puts `tests` in the order that `seed` gives. Each test's place depends only on the seed and its
/// name, so the order is the same on every platform and a subset keeps its relative order.
void shuffle_tests(std::vector<planned_test>& tests, std::uint64_t seed);

}  // namespace harness::impl
