#pragma once

#include <cstdint>
#include <string_view>

#include "text/numbers.hpp"

namespace harness::impl::text {

/// The line that stands for the middle of an output that was too long to keep:
/// "[... N bytes of output left out ...]" and a line end, after a line end of its own when the
/// kept head does not end a line. Written into `buffer`; allocates nothing.
std::string_view left_out_line(number_buffer& number, char (&buffer)[96], std::uint64_t left_out,
                               bool head_ends_line) noexcept;

}  // namespace harness::impl::text
