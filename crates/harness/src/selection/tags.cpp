/*
 * Checks and splits a string of bracketed tags. `tags_problem` walks it one bracket pair at a time
 * and returns the text of the first problem it meets, or nullopt at the end. `tag_list` makes the
 * same walk without the checks and returns views into the caller's characters.
 */
#include "selection/tags.hpp"

#include <cstddef>

#include "text/utf8.hpp"

namespace harness::impl {

namespace {

bool tag_byte(unsigned char byte) {
  // Bytes from 0x80 up pass here; `is_valid_utf8` judges them afterwards.
  return byte >= 0x20 && byte != 0x7f && byte != '[' && byte != ']' && byte != ';' && byte != '\\';
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  text::for_each_sequence(text, [&](std::size_t, std::size_t, bool ok) { valid = valid && ok; });
  return valid;
}

std::optional<std::string> tags_problem(std::string_view tags) {
  std::size_t at = 0;
  while (at < tags.size()) {
    if (tags[at] != '[') {
      return "each tag is written in brackets, with nothing between tags";
    }
    const std::size_t close = tags.find(']', at + 1);
    if (close == std::string_view::npos) {
      return "a tag's `[` is never closed";
    }
    const std::string_view tag = tags.substr(at + 1, close - at - 1);
    if (tag.empty()) {
      return "a tag is empty";
    }
    for (const char c : tag) {
      if (!tag_byte(static_cast<unsigned char>(c))) {
        return "a tag holds `[`, `;`, `\\` or a control character";
      }
    }
    if (!is_valid_utf8(tag)) {
      return "a tag is not valid UTF-8";
    }
    at = close + 1;
  }
  return std::nullopt;
}

std::vector<std::string_view> tag_list(std::string_view tags) {
  std::vector<std::string_view> list;
  std::size_t at = 0;
  while (at < tags.size()) {
    const std::size_t close = tags.find(']', at);
    if (close == std::string_view::npos) {
      break;
    }
    // In "[cli][parse]", `at` 0 and `close` 4 give the three characters from 1, "cli"; the next
    // tag starts at 5.
    list.push_back(tags.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return list;
}

}  // namespace harness::impl
