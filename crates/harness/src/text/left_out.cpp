/*
 * Assembles the notice piece by piece in the caller's buffer, so the returned view is valid only
 * as long as that buffer.
 */
#include "text/left_out.hpp"

#include <algorithm>

namespace harness::impl::text {

std::string_view left_out_line(number_buffer& number, char (&buffer)[96], std::uint64_t left_out,
                               bool head_ends_line) noexcept {
  char* end = buffer;
  // Does no bounds check: the fixed pieces and a 20-digit count need at most 57 of the 96
  // characters.
  const auto append = [&](std::string_view piece) {
    end = std::copy(piece.begin(), piece.end(), end);
  };
  if (!head_ends_line) {
    append("\n");
  }
  append("[... ");
  append(decimal_text(number, left_out));
  append(" bytes of output left out ...]\n");
  return {buffer, static_cast<std::size_t>(end - buffer)};
}

}  // namespace harness::impl::text
