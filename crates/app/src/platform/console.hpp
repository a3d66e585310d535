#pragma once

// The log writer's echo of a line to standard output. console_posix.cpp and console_windows.cpp
// implement it.

#include <string_view>

namespace app::logging::platform {

/// Writes `line` and a line feed to standard output through std::cout, so that whoever took
/// std::cout over (the test harness captures it per test) gets them. On Windows, when std::cout
/// still writes to the process's standard output and that is a console, the line goes to the
/// console as UTF-16 instead, so that it reads right whatever the console's code page; invalid
/// UTF-8 is shown as U+FFFD. Failures are not reported: the echo is a courtesy.
void mirror_line(std::string_view line);

}  // namespace app::logging::platform
