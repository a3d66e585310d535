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

// MurmurHash3's 64-bit finaliser. FNV-1a alone leaves names that differ only in their last byte
// in (reverse) name order, since that byte is mixed in by a single multiplication.
constexpr std::uint64_t avalanche(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdU;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53U;
  hash ^= hash >> 33;
  return hash;
}

// 64-bit FNV-1a over the seed's eight bytes, least significant first, then the name's bytes, then
// the finaliser: fully specified, so no platform's hash or random distribution leaks into the
// order.
std::uint64_t shuffle_key(std::uint64_t seed, std::string_view name) {
  std::uint64_t hash = fnv_offset_basis;
  for (int byte = 0; byte < 8; ++byte) {
    hash = fnv1a_byte(hash, static_cast<unsigned char>(seed >> (8 * byte)));
  }
  for (const char c : name) {
    hash = fnv1a_byte(hash, static_cast<unsigned char>(c));
  }
  return avalanche(hash);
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
