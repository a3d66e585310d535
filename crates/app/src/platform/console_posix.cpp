/*
 * Echoes a log line through std::cout, flushed so it shows at once.
 */
#include <iostream>

#include "platform/console.hpp"

namespace app::logging::platform {

void mirror_line(std::string_view line) {
  std::cout.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n').flush();
}

}  // namespace app::logging::platform
