#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "plan/environment.hpp"
#include "plan/run_plan.hpp"

namespace harness::impl {

/// The shard that the environment asks for: Bazel's TEST_TOTAL_SHARDS / TEST_SHARD_INDEX when
/// either is set, else HARNESS_TOTAL_SHARDS / HARNESS_SHARD_INDEX; none when neither pair is set.
/// Bazel's pair wins because Bazel counts on its partition (it runs every shard and reads every
/// shard's report), whereas the harness's pair may merely be left over in a CI job's environment.
/// Both variables of the pair must be set: the total a positive integer, the index below it. A
/// malformed pair is a `main_thread` error.
result<std::optional<test_shard>> shard_from(const environment& env);

}  // namespace harness::impl
