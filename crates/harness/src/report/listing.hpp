#pragma once

#include <string>

#include "selection/select.hpp"

namespace harness::impl {

/// The plain --list output: one "NAME: test" line per selected test, then the counts line.
std::string listing_text(const selection& selected);

}  // namespace harness::impl
