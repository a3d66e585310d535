#pragma once

#include <string>
#include <variant>

#include "cli/options.hpp"

namespace harness::impl {

/// `opts` with HARNESS_SHUFFLE and HARNESS_SHUFFLE_SEED applied. They count only with
/// -Z unstable-options; HARNESS_SHUFFLE turns shuffling on unless it is "0", HARNESS_SHUFFLE_SEED
/// shuffles with that seed unless --shuffle-seed gave one. A seed variable that is not a number
/// gives the message to stop the run with instead (it is not a command-line error).
std::variant<options, std::string> apply_shuffle_environment(options opts, const environment& env);

}  // namespace harness::impl
