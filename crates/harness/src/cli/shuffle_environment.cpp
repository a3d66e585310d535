/*
 * Folds the shuffle variables into options that are already parsed, and yields either the updated
 * record or the text explaining a malformed seed.
 */
#include "cli/shuffle_environment.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace harness::impl {

std::variant<options, std::string> apply_shuffle_environment(options opts, const environment& env) {
  if (!opts.unstable_options) {
    return opts;
  }
  if (env.shuffle && *env.shuffle != "0") {
    opts.shuffle = true;
  }
  // With a seed from the command line the variable is not even parsed, so a malformed one cannot
  // stop the run.
  if (env.shuffle_seed && !opts.shuffle_seed) {
    const auto parsed = parse_decimal(*env.shuffle_seed);
    if (const auto* reason = std::get_if<number_error>(&parsed)) {
      return "HARNESS_SHUFFLE_SEED is `" + *env.shuffle_seed +
             "`, should be a number (error: " + std::string(describe(*reason)) + ")";
    }
    opts.shuffle_seed = std::get<std::uint64_t>(parsed);
    opts.shuffle = true;
  }
  return opts;
}

}  // namespace harness::impl
