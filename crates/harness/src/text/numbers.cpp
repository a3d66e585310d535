#include "text/numbers.hpp"

#include <cstdint>
#include <cstdio>

namespace harness::impl::text {

std::string seconds_text(std::chrono::nanoseconds duration, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals,
                std::chrono::duration<double>(duration).count());
  return text;
}

std::string decimal_seconds(std::chrono::nanoseconds duration) {
  const std::int64_t nanoseconds = duration.count() < 0 ? 0 : duration.count();
  constexpr std::int64_t per_second = 1'000'000'000;
  std::string text = std::to_string(nanoseconds / per_second);
  const std::int64_t fraction = nanoseconds % per_second;
  if (fraction == 0) {
    return text;
  }
  std::string digits = std::to_string(fraction);
  digits.insert(0, 9 - digits.size(), '0');
  digits.erase(digits.find_last_not_of('0') + 1);
  return text + '.' + digits;
}

std::string counted(std::size_t count, std::string_view noun) {
  std::string text = std::to_string(count) + " " + std::string(noun);
  if (count != 1) {
    text += 's';
  }
  return text;
}

}  // namespace harness::impl::text
