#include <algorithm>
#include <vector>

#include "harness/declare.hpp"
#include "harness/run.hpp"

namespace harness {

namespace {

// Filled by the declarations' static initialisers before main; sorted when first read after a
// registration.
struct registry_state {
  std::vector<const test_descriptor*> tests;
  bool sorted = true;
};

registry_state& registry() {
  static registry_state state;
  return state;
}

}  // namespace

void impl::register_test(const test_descriptor& descriptor) noexcept {
  registry_state& state = registry();
  state.tests.push_back(&descriptor);
  state.sorted = false;
}

std::span<const test_descriptor* const> registered_tests() {
  registry_state& state = registry();
  if (!state.sorted) {
    std::stable_sort(
        state.tests.begin(), state.tests.end(),
        [](const test_descriptor* a, const test_descriptor* b) { return a->name < b->name; });
    state.sorted = true;
  }
  return state.tests;
}

}  // namespace harness
