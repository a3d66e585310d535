/*
 * Works out which shard of the tests this process runs from a pair of environment variables, a
 * total and an index. `shard_from` picks the pair, with Bazel's ahead of the harness's own, and
 * `shard_of` validates it and words the errors with that pair's names.
 */
#include "plan/sharding.hpp"

#include <cstdint>

#include "cli/number.hpp"

namespace harness::impl {

namespace {

// Holds references into the `environment`, so it must not outlive it.
struct shard_variables {
  const char* total_name;
  const std::optional<std::string>& total;
  const char* index_name;
  const std::optional<std::string>& index;
};

std::string quoted_value(const char* name, const std::string& value) {
  return std::string(name) + " is `" + value + "`";
}

// At least one of the two must be set: with both unset, the error branch would dereference an
// empty optional.
result<std::optional<test_shard>> shard_of(const shard_variables& pair) {
  if (!pair.total || !pair.index) {
    const bool total_set = pair.total.has_value();
    return main_thread_error(quoted_value(total_set ? pair.total_name : pair.index_name,
                                          total_set ? *pair.total : *pair.index) +
                             " but " + (total_set ? pair.index_name : pair.total_name) +
                             " is not set; set both or neither.");
  }
  const auto total_value = decimal_value(*pair.total);
  // The upper bound matters where `size_t` is narrower than 64 bits; the cast below would cut the
  // number short.
  if (!total_value || *total_value == 0 || *total_value > static_cast<std::size_t>(-1)) {
    return main_thread_error(quoted_value(pair.total_name, *pair.total) +
                             ", should be a positive integer.");
  }
  const auto index_value = decimal_value(*pair.index);
  // A total of 4 allows indexes 0 to 3. Being below the total, the index fits `size_t` as well.
  if (!index_value || *index_value >= *total_value) {
    return main_thread_error(quoted_value(pair.index_name, *pair.index) +
                             ", should be a number from 0 to " + std::to_string(*total_value - 1) +
                             " (" + pair.total_name + " is " + *pair.total + ").");
  }
  return std::optional<test_shard>(test_shard{.index = static_cast<std::size_t>(*index_value),
                                              .total = static_cast<std::size_t>(*total_value)});
}

}  // namespace

result<std::optional<test_shard>> shard_from(const environment& env) {
  // Either variable alone selects this pair, so a half-set one is an error and does not fall back
  // to the pair below.
  if (env.bazel_total_shards || env.bazel_shard_index) {
    return shard_of(
        {"TEST_TOTAL_SHARDS", env.bazel_total_shards, "TEST_SHARD_INDEX", env.bazel_shard_index});
  }
  if (env.total_shards || env.shard_index) {
    return shard_of(
        {"HARNESS_TOTAL_SHARDS", env.total_shards, "HARNESS_SHARD_INDEX", env.shard_index});
  }
  // No variable set is a success without a shard, not an error.
  return std::optional<test_shard>();
}

}  // namespace harness::impl
