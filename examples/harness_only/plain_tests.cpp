// Built by hand with add_executable and target_link_libraries(... harness::harness_main).
#include <string>

#include "harness/harness.hpp"

HARNESS_TEST(joins_words) {
  const std::string text = std::string("adopt") + "ed";
  harness::check_eq(text, std::string("adopted"));
}
