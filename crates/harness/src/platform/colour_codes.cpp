/*
 * Locates colour sequences in a text and folds their parameters into a colour state.
 * find_colour_code gives the offset and length of a sequence, and apply_colour_code expects
 * exactly that slice. Neither function remembers anything, so the caller carries the resulting
 * colours from one sequence to the next.
 */
#include "platform/colour_codes.hpp"

namespace harness::impl::platform {

namespace {

constexpr char escape = '\x1b';

bool is_parameter_byte(char c) noexcept {
  return (c >= '0' && c <= '9') || c == ';';
}

}  // namespace

std::optional<colour_code> find_colour_code(std::string_view text) noexcept {
  // After a rejected candidate the search resumes just past its escape, so a valid sequence that
  // begins inside a broken one is still found.
  for (std::size_t start = text.find(escape); start != std::string_view::npos;
       start = text.find(escape, start + 1)) {
    if (start + 1 >= text.size() || text[start + 1] != '[') {
      continue;
    }
    std::size_t end = start + 2;
    while (end < text.size() && is_parameter_byte(text[end])) {
      ++end;
    }
    if (end < text.size() && text[end] == 'm') {
      // In "a", ESC, "[31m" the offset is 1 and the length 5. ESC followed by "[m" also counts,
      // with no parameters.
      return colour_code{start, end + 1 - start};
    }
  }
  return std::nullopt;
}

// `code` must have the shape find_colour_code checks for: the frame is cut off by length alone,
// and each character between semicolons is taken as a digit.
console_colours apply_colour_code(std::string_view code, console_colours current,
                                  console_colours original) noexcept {
  // "ESC [" and "m" around parameters separated by ';', where an empty one counts as 0.
  std::string_view parameters = code.substr(2, code.size() - 3);
  // After 38 or 48 comes "5;N" or "2;R;G;B": a choice these colours cannot show, passed over.
  bool choosing = false;
  unsigned skip = 0;
  while (true) {
    const std::size_t end = parameters.find(';');
    const std::string_view text = parameters.substr(0, end);
    unsigned value = 0;
    for (const char digit : text) {
      // Growth stops once the value passes 1000, so a long run of digits cannot overflow, and the
      // result matches no code below.
      value = value > 1000 ? value : value * 10 + static_cast<unsigned>(digit - '0');
    }
    // These two branches come first so that the arguments of 38 or 48 are not read as codes. In
    // "38;5;1;4" the 5 sets skip to 1 and the 1 is passed over instead of setting bold.
    if (choosing) {
      choosing = false;
      skip = value == 5 ? 1 : value == 2 ? 3 : 0;
    } else if (skip > 0) {
      --skip;
    } else if (value == 0) {
      current = original;
    } else if (value == 1) {
      current.bold = true;
    } else if (value == 22) {
      current.bold = false;
    } else if (value >= 30 && value <= 37) {
      current.foreground = static_cast<unsigned char>(value - 30);
    } else if (value == 39) {
      current.foreground = original.foreground;
    } else if (value >= 40 && value <= 47) {
      current.background = static_cast<unsigned char>(value - 40);
    } else if (value == 49) {
      current.background = original.background;
    } else if (value >= 90 && value <= 97) {
      // The 8 is the bright bit: 91 gives 8 | 1 = 9, bright red.
      current.foreground = static_cast<unsigned char>(8 | (value - 90));
    } else if (value >= 100 && value <= 107) {
      current.background = static_cast<unsigned char>(8 | (value - 100));
    } else if (value == 38 || value == 48) {
      choosing = true;
    }
    // Must come before the prefix is removed: npos + 1 wraps to 0, and the loop would read the
    // last parameter forever.
    if (end == std::string_view::npos) {
      break;
    }
    parameters.remove_prefix(end + 1);
  }
  return current;
}

}  // namespace harness::impl::platform
