#pragma once

#include "harness/language.hpp"

#include <filesystem>

#include "harness/source_location.hpp"

namespace harness {

/// The calling test's own directory, made on first use under the system's temporary directory
/// (std::filesystem::temp_directory_path: TMPDIR, or TMP / TEMP on Windows) and named after the
/// test with a part that no other test, run or process shares. Every call of one test, from any
/// of its threads, gives the same directory. It is removed when the test passes or is skipped,
/// and kept when it fails, with its path in the test's report. A call on a thread that belongs to
/// no test fails like a check there.
std::filesystem::path test_dir(source_location where = source_location::current());

}  // namespace harness
