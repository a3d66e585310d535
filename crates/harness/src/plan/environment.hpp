#pragma once

#include <optional>
#include <string>

namespace harness::impl {

/// The harness's environment variables as the process found them, read once at start; only the
/// run plan interprets them.
struct environment {
  std::optional<std::string> bootstrap{};         // HARNESS_BOOTSTRAP: allows -Z
  std::optional<std::string> test_threads{};      // HARNESS_TEST_THREADS
  std::optional<std::string> nocapture{};         // HARNESS_NOCAPTURE
  std::optional<std::string> backtrace{};         // HARNESS_BACKTRACE
  std::optional<std::string> shuffle{};           // HARNESS_SHUFFLE (gated)
  std::optional<std::string> shuffle_seed{};      // HARNESS_SHUFFLE_SEED (gated)
  std::optional<std::string> time_unit{};         // HARNESS_TEST_TIME_UNIT
  std::optional<std::string> time_integration{};  // HARNESS_TEST_TIME_INTEGRATION
  std::optional<std::string> time_doctest{};      // HARNESS_TEST_TIME_DOCTEST
  // Sharding: the harness's own pair for CI runners, and Bazel's test protocol.
  std::optional<std::string> total_shards{};         // HARNESS_TOTAL_SHARDS
  std::optional<std::string> shard_index{};          // HARNESS_SHARD_INDEX
  std::optional<std::string> bazel_total_shards{};   // TEST_TOTAL_SHARDS
  std::optional<std::string> bazel_shard_index{};    // TEST_SHARD_INDEX
  std::optional<std::string> shard_status_file{};    // TEST_SHARD_STATUS_FILE
  std::optional<std::string> xml_output_file{};      // XML_OUTPUT_FILE
  std::optional<std::string> premature_exit_file{};  // TEST_PREMATURE_EXIT_FILE
  std::optional<std::string> isolate{};              // HARNESS_ISOLATE (gated)
  std::optional<std::string> test_timeout{};         // HARNESS_TEST_TIMEOUT
  std::optional<std::string> test_stack_size{};      // HARNESS_TEST_STACK_SIZE
  std::optional<std::string> output_limit{};         // HARNESS_OUTPUT_LIMIT
  std::optional<std::string> retries{};              // HARNESS_RETRIES
  std::optional<std::string> reuse_threads{};        // HARNESS_REUSE_THREADS
  std::optional<std::string> isolated_child{};  // HARNESS_ISOLATED_CHILD (see child_protocol.hpp)
  std::optional<std::string> death_check{};     // HARNESS_DEATH_CHECK (see child_protocol.hpp)
};

environment read_environment();

/// A switch variable is on when it is set to anything but "0".
bool switched_on(const std::optional<std::string>& variable);

/// Whether failure reports carry backtraces (HARNESS_BACKTRACE). Known before the command line
/// is read, since a malformed test table is reported before that.
inline bool wants_backtraces(const environment& env) {
  return switched_on(env.backtrace);
}

}  // namespace harness::impl
