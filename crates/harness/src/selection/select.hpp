#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/descriptor.hpp"
#include "plan/run_plan.hpp"

namespace harness::impl {

struct planned_test {
  const test_descriptor* test = nullptr;
  bool ignored = false;  // reported as ignored without running
};

struct selection {
  std::vector<planned_test> tests;  // in table order
  std::size_t filtered_out = 0;
};

/// Why a table cannot be run: a name that is empty, holds a line end or is not valid UTF-8,
/// malformed tags, a duplicate name, or names out of ascending byte order (reports, filters and
/// CTest rely on all of them).
std::optional<std::string> table_problem(std::span<const test_descriptor* const> tests);

/// The tests a run covers, in table order: name filters, then skips, then the ignored tests'
/// handling and the should-fail exclusion, then the shard; every test dropped on the way counts as
/// filtered out. With `report_all_ignored` every selected test is planned as ignored.
selection select_tests(std::span<const test_descriptor* const> table, const selection_rules& rules);

/// Keeps the tests of `shard` alone: of the tests in `selected`, in their order, every
/// `shard.total`-th one starting with the one at `shard.index`. The shards of one selection are
/// disjoint and together hold all of it; the others count as filtered out.
void keep_shard(selection& selected, const test_shard& shard);

/// The descriptors of `selected`, in its order.
std::vector<const test_descriptor*> descriptors_of(const selection& selected);

/// Puts `tests` in the order that `seed` gives. Each test's place depends only on the seed and its
/// name, so the order is the same on every platform and a subset keeps its relative order.
void shuffle_tests(std::vector<planned_test>& tests, std::uint64_t seed);

}  // namespace harness::impl
