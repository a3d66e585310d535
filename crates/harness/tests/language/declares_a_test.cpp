// Compiled as C++14 by check_older_standard_rejected.cmake: the harness must stop at its first
// header with one clear error, not a cascade from everything below.
#include "harness/harness.hpp"

HARNESS_TEST(never_built) {
  harness::check_eq(1, 1);
}

HARNESS_MAIN()
