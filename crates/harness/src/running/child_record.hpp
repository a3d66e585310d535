#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events/events.hpp"

// The record a child process sends its parent when its test has ended: everything of the
// test_record but the test itself and the output, which the parent has already.
//
//   "harness-result 1 " TOKEN "\n" OUTCOME " " FAILURE_KIND " " DURATION_NS " " NOTE_WRITTEN "\n"
//   LENGTH "\n" MESSAGE LENGTH "\n" FAILURE_MESSAGE
//
// TOKEN is the number the parent gave the child in its role; NOTE_WRITTEN is 1 when the test's
// failure report carried the run's one-time backtrace note.
namespace harness::impl {

struct child_result {
  test_record record;
  bool backtrace_note_written = false;
};

std::string encode_child_result(const test_record& record, bool backtrace_note_written,
                                std::uint64_t token);

/// The result of `test` as its child sent it; nullopt when the text is not one whole record with
/// `token` (the child died while writing it, never wrote it, or the test wrote into the channel).
std::optional<child_result> decode_child_result(std::string_view text, const test_descriptor& test,
                                                std::uint64_t token);

}  // namespace harness::impl
