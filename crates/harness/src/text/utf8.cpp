#include "text/utf8.hpp"

namespace harness::impl::text {

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  put_valid_utf8(bytes, string_sink(out));
  return out;
}

void put_valid_utf8(std::string_view bytes, sink out) {
  // Valid runs go out whole: output is mostly valid and long.
  std::size_t run_start = 0;
  for_each_sequence(bytes, [&](std::size_t position, std::size_t length, bool valid) {
    if (!valid) {
      out.put(bytes.substr(run_start, position - run_start));
      out.put(replacement_character);
      run_start = position + length;
    }
  });
  out.put(bytes.substr(run_start));
}

}  // namespace harness::impl::text
