// The README's example of sections, compiled and run by the consumer build so that what the
// README shows keeps working.
#include <vector>

#include "harness/harness.hpp"

// Example: sections
HARNESS_TEST(a_basket_of_two_items) {
  std::vector<int> basket = {250, 199};  // set up afresh in every run

  HARNESS_SECTION("adding an item") {
    basket.push_back(100);
    harness::check_eq(basket.size(), 3);
    HARNESS_SECTION("and taking it out again") {
      basket.pop_back();
      harness::check_eq(basket.size(), 2);
    }
  }
  HARNESS_SECTION("emptying it") {
    basket.clear();
    harness::check(basket.empty());
  }
  harness::check(basket.size() <= 3);  // after the sections: in every run too
}
// runs the body twice: through "adding an item" / "and taking it out again", then through
// "emptying it"; a failure in the inner section says so in its report:
// section: adding an item / and taking it out again
// End

HARNESS_MAIN()
