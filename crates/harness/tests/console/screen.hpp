#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs programs with a console screen as their standard output and error, and reads back what
// the screen shows: characters and colours, cell by cell. Windows only.
namespace console {

/// One row of a screen, its trailing blanks cut off.
struct screen_row {
  std::u16string text;
  std::vector<std::uint16_t> attributes;  // one per character of `text`
};

struct screen_run {
  std::vector<screen_row> rows;  // from the top down to the cursor's row
  std::uint16_t original_attributes = 0;
  int exit_status = 0;
};

struct file_run {
  std::string bytes;
  int exit_status = 0;
};

/// Screens are this many columns wide.
constexpr std::size_t screen_width = 160;

/// Whether this process is attached to a console, on which screens can be made.
bool has_console();

/// Runs a program in the build's bin folder to completion with both standard streams on a new
/// console screen, and reads the screen back. Every HARNESS_* variable is left out of the
/// program's environment, so that the outer run cannot leak into it.
screen_run run_on_screen(const std::string& program, const std::vector<std::string>& arguments);

/// The same run with both standard streams into one file, whose bytes come back.
file_run run_into_file(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace console
