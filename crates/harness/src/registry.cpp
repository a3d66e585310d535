#include <algorithm>
#include <vector>

#include "harness/declare.hpp"
#include "harness/run.hpp"

namespace harness {

namespace {
// Filled by the declarations' static initialisers before main; sorted once when first read.
std::vector<const test_descriptor*>& registry() {
  static std::vector<const test_descriptor*> tests;
  return tests;
}
}  // namespace

void impl::register_test(const test_descriptor& descriptor) noexcept {
  registry().push_back(&descriptor);
}

std::span<const test_descriptor* const> registered_tests() {
  auto& tests = registry();
  std::stable_sort(
      tests.begin(), tests.end(),
      [](const test_descriptor* a, const test_descriptor* b) { return a->name < b->name; });
  return tests;
}

}  // namespace harness
