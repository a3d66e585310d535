#pragma once

#include <string>

namespace harness::impl {

/// The usage text printed by --help; `program` is the program path, or "..." without one.
std::string usage_text(const std::string& program);

}  // namespace harness::impl
