#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "events/events.hpp"

// What a test printed, kept within a limit: the head and the tail of it, and how many bytes were
// left out between them. A test that prints without end then costs the limit, not its output.
namespace harness::impl {

class captured_output {
 public:
  /// Spare room the head keeps for the harness's note, which may follow the output when the
  /// test fails: take() then hands the head over without copying it into a larger string.
  static constexpr std::size_t room_for_note = 4096;

  explicit captured_output(std::size_t limit = std::numeric_limits<std::size_t>::max()) noexcept;

  /// Inline for the common case, bytes that go to the head: every write of a captured test
  /// comes here.
  void append(std::string_view bytes) {
    if (bytes.size() <= head_limit_ - head_.size() &&
        head_.size() + bytes.size() + room_for_note <= head_.capacity()) {
      head_.append(bytes);
      return;
    }
    append_growing(bytes);
  }
  [[nodiscard]] bool empty() const noexcept { return head_.empty() && tail_.empty(); }
  /// Head, the left-out line when bytes were left out, tail; the buffer is left empty.
  std::string take();

  /// The pieces as they stand, in order, for a report that may not allocate: the head, the bytes
  /// left out, and the tail in two parts (it wraps around).
  [[nodiscard]] output_pieces view() const noexcept;

 private:
  void append_growing(std::string_view bytes);

  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::string head_;
  /// Once full, a ring whose oldest byte is at `tail_start_`.
  std::string tail_;
  std::size_t tail_start_ = 0;
  std::uint64_t left_out_ = 0;
};

}  // namespace harness::impl
