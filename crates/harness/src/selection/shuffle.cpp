#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "selection/select.hpp"

namespace harness::impl {

namespace {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325U;
constexpr std::uint64_t fnv_prime = 0x100000001b3U;

constexpr std::uint64_t fnv1a_byte(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * fnv_prime;
}

// 64-bit FNV-1a over the seed's eight bytes, least significant first, then the name's bytes:
// fully specified, so no platform's hash or random distribution leaks into the order.
std::uint64_t shuffle_key(std::uint64_t seed, std::string_view name) {
  std::uint64_t hash = fnv_offset_basis;
  for (int byte = 0; byte < 8; ++byte) {
    hash = fnv1a_byte(hash, static_cast<unsigned char>(seed >> (8 * byte)));
  }
  for (const char c : name) {
    hash = fnv1a_byte(hash, static_cast<unsigned char>(c));
  }
  return hash;
}

}  // namespace

void shuffle_tests(std::vector<planned_test>& tests, std::uint64_t seed) {
  std::vector<std::pair<std::uint64_t, planned_test>> keyed;
  keyed.reserve(tests.size());
  for (const planned_test& planned : tests) {
    keyed.emplace_back(shuffle_key(seed, planned.test->name), planned);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& left, const auto& right) {
    if (left.first != right.first) {
      return left.first < right.first;
    }
    return left.second.test->name < right.second.test->name;
  });
  for (std::size_t i = 0; i < tests.size(); ++i) {
    tests[i] = keyed[i].second;
  }
}

}  // namespace harness::impl
