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
/// no test ended the process; possibly none), and the run's time so far. Reporters get it as the
/// last event of a run cut short.
struct cut_short_run {
  std::span<const test_crashed> blamed{};
  std::chrono::nanoseconds elapsed{};
};

/// The run cut short by `crashed` alone (none to blame when it belongs to no test).
inline cut_short_run cut_short_by(const test_crashed& crashed,
                                  std::chrono::nanoseconds elapsed) noexcept {
  return {.blamed = {&crashed, crashed.test != nullptr ? 1u : 0u}, .elapsed = elapsed};
}

/// The blamed test that comes next in name order after `after` (the first when null); null after
/// the last. Ties keep their order in `blamed`. Lets a report list them by name without sorting a
/// copy.
inline const test_crashed* next_by_name(std::span<const test_crashed> blamed,
                                        const test_crashed* after) noexcept {
  const test_crashed* next = nullptr;
  for (const test_crashed& candidate : blamed) {
    const bool is_after = after == nullptr || candidate.test->name > after->test->name ||
                          (candidate.test->name == after->test->name && &candidate > after);
    const bool is_earlier = next == nullptr || candidate.test->name < next->test->name;
    if (is_after && is_earlier) {
      next = &candidate;
    }
  }
  return next;
}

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
