#pragma once

#include <chrono>
#include <span>
#include <string_view>

#include "events/events.hpp"
#include "text/left_out.hpp"
#include "text/sink.hpp"

// A run that ends early (a crash, exit() in a test, a test that hangs in process) still finishes
// every report. That writing may happen inside a signal handler, with the allocator's lock held by
// the crashed code: reporters render it from what they kept as the run went, through a sink,
// with helpers that allocate nothing.
namespace harness::impl {

/// The tests the early end is blamed on (the crashed test, or every test running when a thread of
/// no test ended the process; possibly none), and the run's time so far.
struct cut_short_run {
  std::span<test_crashed> blamed{};
  std::chrono::nanoseconds elapsed{};
};

/// Calls `put` with each piece of `output` in order, the left-out line included.
template <class Put>
void for_each_output_piece(const output_pieces& output, Put put) {
  put(output.head);
  if (output.left_out != 0) {
    text::number_buffer number;
    char line[96];
    put(text::left_out_line(number, line, output.left_out,
                            output.head.empty() || output.head.back() == '\n'));
  }
  put(output.tail_first);
  put(output.tail_second);
}

}  // namespace harness::impl
