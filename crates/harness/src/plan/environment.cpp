/*
 * Copies the environment variables that steer a run into one struct of optional strings, without
 * parsing or checking them. Names tied to a command-line option come from the option table, those
 * of the child protocol from its constants, and the rest are spelled out here. An unset variable
 * becomes nullopt, and `switched_on` gives the on-or-off reading of such a value.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/option_table.hpp"
#include "plan/child_protocol.hpp"
#include "plan/environment.hpp"

namespace harness::impl {

namespace {

// Set-but-empty stays distinct from unset: HARNESS_BOOTSTRAP counts when set to any value.
std::optional<std::string> variable(std::string_view name) {
  // `getenv` needs a terminated string, which a `string_view` does not promise, hence the
  // temporary copy of the name.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  // The copy keeps the value usable after the environment changes; the pointer from `getenv` may
  // not survive that.
  return std::string(value);
}

// Each of these options has its variable; an entry lost from the table would read nothing.
static_assert(!variable_of(option_id::test_threads).empty() &&
              !variable_of(option_id::no_capture).empty() &&
              !variable_of(option_id::shuffle).empty() &&
              !variable_of(option_id::shuffle_seed).empty() &&
              !variable_of(option_id::isolate).empty());

}  // namespace

// The initializers must stay in the order in which `environment` declares its fields, as C++
// requires of designated initializers. Nothing may modify the environment from another thread
// meanwhile, since `getenv` does not guard against that.
environment read_environment() {
  return environment{
      .bootstrap = variable("HARNESS_BOOTSTRAP"),
      .test_threads = variable(variable_of(option_id::test_threads)),
      .nocapture = variable(variable_of(option_id::no_capture)),
      .backtrace = variable("HARNESS_BACKTRACE"),
      .shuffle = variable(variable_of(option_id::shuffle)),
      .shuffle_seed = variable(variable_of(option_id::shuffle_seed)),
      .time_unit = variable("HARNESS_TEST_TIME_UNIT"),
      .time_integration = variable("HARNESS_TEST_TIME_INTEGRATION"),
      .time_doctest = variable("HARNESS_TEST_TIME_DOCTEST"),
      .total_shards = variable("HARNESS_TOTAL_SHARDS"),
      .shard_index = variable("HARNESS_SHARD_INDEX"),
      .bazel_total_shards = variable("TEST_TOTAL_SHARDS"),
      .bazel_shard_index = variable("TEST_SHARD_INDEX"),
      .shard_status_file = variable("TEST_SHARD_STATUS_FILE"),
      .xml_output_file = variable("XML_OUTPUT_FILE"),
      .premature_exit_file = variable("TEST_PREMATURE_EXIT_FILE"),
      .isolate = variable(variable_of(option_id::isolate)),
      .test_timeout = variable("HARNESS_TEST_TIMEOUT"),
      .test_stack_size = variable("HARNESS_TEST_STACK_SIZE"),
      .output_limit = variable("HARNESS_OUTPUT_LIMIT"),
      .retries = variable("HARNESS_RETRIES"),
      .reuse_threads = variable("HARNESS_REUSE_THREADS"),
      .isolated_child = variable(child_variable),
      .death_check = variable(death_check_variable),
  };
}

// Only the exact text "0" switches off a variable that is set: an empty value, "00" and "false"
// all count as on.
bool switched_on(const std::optional<std::string>& variable) {
  return variable.has_value() && *variable != "0";
}

}  // namespace harness::impl
