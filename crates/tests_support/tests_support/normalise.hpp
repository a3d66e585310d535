#pragma once

#include <string>

namespace tests_support {

/// Blanks what changes from run to run: durations and thread ids; turns Windows path separators
/// in source locations into slashes so one golden file serves every platform.
std::string normalise(std::string text);

}  // namespace tests_support
