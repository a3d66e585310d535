#include "report/listing.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace harness::impl {

namespace {

std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  if (count != 1) {
    text += 's';
  }
  return text;
}

}  // namespace

std::string listing_text(const selection& selected) {
  std::string out;
  for (const planned_test& planned : selected.tests) {
    out += planned.test->name;
    out += ": test\n";
  }
  if (!selected.tests.empty()) {
    out += '\n';
  }
  // The harness has no benchmarks, so their count is always 0.
  out += counted(selected.tests.size(), "test") + ", " + counted(0, "benchmark") + "\n";
  return out;
}

}  // namespace harness::impl
