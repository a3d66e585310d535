// The README's property example: harness::check_property through RapidCheck.
#include <algorithm>
#include <vector>

#include "harness/harness.hpp"
#include "harness/rapidcheck.hpp"

// Example: properties
HARNESS_TEST(sorting_keeps_every_element) {
  harness::check_property([](std::vector<int> values) {
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    RC_ASSERT(std::is_sorted(sorted.begin(), sorted.end()));
    // Order alone is not enough: a sort that turned {3, 1, 3} into {1, 3} would pass the assertion
    // above, but not this one.
    RC_ASSERT(std::is_permutation(sorted.begin(), sorted.end(), values.begin(), values.end()));
  });
}
// End

HARNESS_MAIN()
