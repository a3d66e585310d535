#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// ANSI colour sequences (SGR, "ESC [ n;n m") read as console colours, for consoles that take
// colours through attribute calls rather than in the text. Reporters stay text functions that
// write these sequences; the platform's write path turns them into calls. Pure code, so that it
// is tested on every platform.
namespace harness::impl::platform {

/// A foreground and a background colour in ANSI order: bit 0 red, bit 1 green, bit 2 blue,
/// bit 3 bright; bold shows as a bright foreground.
struct console_colours {
  unsigned char foreground = 7;
  unsigned char background = 0;
  bool bold = false;
  bool operator==(const console_colours&) const = default;
};

/// Where a colour sequence stands in a text.
struct colour_code {
  std::size_t offset = 0;
  std::size_t length = 0;
};

/// The first complete colour sequence in `text`; escape sequences of other kinds are text.
std::optional<colour_code> find_colour_code(std::string_view text) noexcept;

/// The colours after the sequence `code` (as find_colour_code delimits it): 0 goes back to
/// `original`, 39 and 49 to its foreground or background; 1 and 22 set and clear bold; 30-37,
/// 40-47, 90-97 and 100-107 pick colours. Anything else, such as 256-colour and RGB
/// choices, is left out: the console cannot show it this way.
console_colours apply_colour_code(std::string_view code, console_colours current,
                                  console_colours original) noexcept;

}  // namespace harness::impl::platform
