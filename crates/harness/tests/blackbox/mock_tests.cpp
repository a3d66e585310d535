// Mocks through trompeloeil, where the build found it (BLACKBOX_HAVE_TROMPELOEIL): each violated
// expectation fails its test with the harness's report at the expectation's place.
#if defined(BLACKBOX_HAVE_TROMPELOEIL)

#include "blackbox/golden.hpp"
#include "harness/harness.hpp"

HARNESS_TEST(a_violated_expectation_fails_its_test) {
  blackbox::check_golden_cases({
      {"mocks", "fixture_mocks", {"--test-threads", "1"}, {}, 101},
  });
}

#endif
