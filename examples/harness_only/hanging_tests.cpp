// A test that never ends, stopped by CTest at the TIMEOUT given to harness_discover_tests, and a
// peer that passes at once.
#include <chrono>
#include <thread>

#include "harness/harness.hpp"

HARNESS_TEST(finishes_at_once) {}

HARNESS_TEST(waits_forever) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

HARNESS_MAIN()
