#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A test's tags as declarations write them, Catch2's way: "[cli][parse]". Each tag becomes a CTest
// label, whose list syntax would split a tag at ';', so tags are kept to characters that survive.
namespace harness::impl {

/// What is wrong with `tags`, or nullopt when they are empty or one or more "[TAG]" with nothing
/// between them, each TAG non-empty valid UTF-8 without '[', ']', ';', '\' or control characters.
std::optional<std::string> tags_problem(std::string_view tags);

/// Whether `text` is valid UTF-8 throughout; test names and tags must be.
bool is_valid_utf8(std::string_view text);

/// The tags of well-formed `tags`, in their order, without brackets.
std::vector<std::string_view> tag_list(std::string_view tags);

}  // namespace harness::impl
