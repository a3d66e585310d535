#include <array>
#include <string_view>

#include "tests_support/process.hpp"

namespace tests_support {

bool leaks_into_children(std::string_view name) {
  // Under Bazel the suite itself runs as a shard with a report file of its own; a fixture that
  // inherited these would run a shard of its tests and overwrite the suite's report.
  static constexpr std::array<std::string_view, 5> test_runner_variables{
      "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE",
      "TEST_PREMATURE_EXIT_FILE"};
  if (name.starts_with("HARNESS_")) {
    return true;
  }
  for (const std::string_view variable : test_runner_variables) {
    if (name == variable) {
      return true;
    }
  }
  return false;
}

}  // namespace tests_support
