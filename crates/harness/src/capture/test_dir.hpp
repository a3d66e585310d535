#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "capture/test_state.hpp"

// Each test's own directory (harness::test_dir): its name, its making and its end with the test.
namespace harness::impl {

/// The part of a test's directory name that comes from the test's full name: letters, digits,
/// '-', '_' and '.' kept, every other byte '_' (table rows' "::" and typed tests' labels too),
/// cut to a length that every file system takes.
std::string test_dir_stem(std::string_view test_name);

/// Makes a new directory under `parent` for `test_name`: the stem, then a part drawn from this
/// process's random seed and a counter. It is made only if it did not exist, so that no two
/// tests, runs or processes ever share one, even after a kept directory's name comes round again.
/// The error says why none could be made.
result<std::filesystem::path> make_test_dir(const std::filesystem::path& parent,
                                            std::string_view test_name);

/// Ends the context's directory with its test, if the test made one: removed (with everything
/// in it) unless `keep`. Returns the report's line that names a kept directory.
std::optional<std::string> settle_test_dir(test_context& context, bool keep);

}  // namespace harness::impl
