#include "capture/captured_output.hpp"

#include <algorithm>

#include "text/left_out.hpp"

namespace harness::impl {

// The tail gets the odd byte: a limit of 5 gives a head of 2 and a tail of 3.
captured_output::captured_output(std::size_t limit) noexcept
    : head_limit_(limit / 2), tail_limit_(limit - limit / 2) {}

void captured_output::append_growing(std::string_view bytes) {
  const std::size_t to_head = std::min(bytes.size(), head_limit_ - head_.size());
  if (to_head != 0 && head_.size() + to_head + room_for_note > head_.capacity()) {
    // Doubles, as the string would, but from 64 KiB (a test that prints at all tends to print
    // more, and pages left untouched cost nothing), never past what the head may hold, and always
    // with the note's room to spare.
    constexpr std::size_t first_size = std::size_t{64} << 10;
    const std::size_t doubled = std::min(std::max(2 * head_.capacity(), first_size), head_limit_);
    head_.reserve(std::max(doubled, head_.size() + to_head) + room_for_note);
  }
  head_.append(bytes.substr(0, to_head));
  bytes.remove_prefix(to_head);
  if (bytes.empty()) {
    return;
  }
  const std::size_t to_fill = std::min(bytes.size(), tail_limit_ - tail_.size());
  tail_.append(bytes.substr(0, to_fill));
  bytes.remove_prefix(to_fill);
  if (bytes.empty()) {
    return;
  }
  // The tail is full: the newest bytes replace the oldest.
  left_out_ += bytes.size();
  if (tail_limit_ == 0) {
    return;
  }
  if (bytes.size() >= tail_limit_) {
    bytes.remove_prefix(bytes.size() - tail_limit_);
    tail_.assign(bytes);
    tail_start_ = 0;
    return;
  }
  const std::size_t to_end = std::min(bytes.size(), tail_limit_ - tail_start_);
  tail_.replace(tail_start_, to_end, bytes.substr(0, to_end));
  tail_.replace(0, bytes.size() - to_end, bytes.substr(to_end));
  tail_start_ = (tail_start_ + bytes.size()) % tail_limit_;
}

output_pieces captured_output::view() const noexcept {
  const std::string_view tail(tail_);
  return {head_, left_out_, tail.substr(tail_start_), tail.substr(0, tail_start_)};
}

std::string captured_output::take() {
  const output_pieces kept = view();
  std::string text;
  // Room for the harness's note, which may follow, so that it does not double the buffer. The
  // head has it already (append keeps it), so a test whose output fits there is not copied.
  if (kept.left_out == 0) {
    // A head that is mostly spare room (it starts at 64 KiB) is copied, so that a report that
    // keeps many short outputs does not keep their room too.
    const bool mostly_room = head_.capacity() > 2 * (head_.size() + room_for_note);
    if (!mostly_room) {
      text = std::move(head_);
    }
    text.reserve(kept.head.size() + tail_.size() + room_for_note);
    if (mostly_room) {
      text += head_;
    }
    text += tail_;
  } else {
    text::number_buffer number;
    char line[96];
    text.reserve(kept.head.size() + kept.tail_first.size() + kept.tail_second.size() + 96 +
                 room_for_note);
    text += kept.head;
    text += text::left_out_line(number, line, kept.left_out,
                                kept.head.empty() || kept.head.back() == '\n');
    text += kept.tail_first;
    text += kept.tail_second;
  }
  head_ = std::string();
  tail_ = std::string();
  tail_start_ = 0;
  left_out_ = 0;
  return text;
}

}  // namespace harness::impl
