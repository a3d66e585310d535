#pragma once

// The advisory lock that a process holds on each scratch root it uses, from the first time it asks
// for the root until it exits; scratch_root() takes it.

#include <filesystem>

#include "support/test_files.hpp"

namespace app::test_support {

/// Waits until this process holds the lock on `root` (its file scratch_lock_name, opened without
/// following links); at once when it holds it already. Safe from any thread. The lock is never
/// given back: the system releases it when the process ends, a crash included.
io_result<void> hold_scratch_lock(const std::filesystem::path& root);

}  // namespace app::test_support
