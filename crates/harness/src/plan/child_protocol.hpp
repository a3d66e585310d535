#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events/events.hpp"

// The harness's own protocol between a run in isolation and the child process that runs one of
// its tests, both ways. Users never see or type it.
//
// The role. The parent starts this same program with no arguments and the entry
// HARNESS_ISOLATED_CHILD=CHANNEL:NOTE:TOKEN:NAME in its environment, where CHANNEL is the number of
// an inherited pipe (a file descriptor, or a Windows handle value) for the child's result record,
// NOTE is 1 while the run's one-time note on backtraces is still to be written, TOKEN is a number
// the child repeats in its record (so that bytes a test wrote into the channel are no record) and
// NAME is the test to run. The child's standard output and error are the pipe the parent reads as
// the test's captured output. The child removes the variable before its test runs: programs the
// test starts are no children of a run.
//
// The record. When its test has ended, the child writes to CHANNEL everything of the test_record
// but the test itself and the output, which the parent has already:
//
//   "harness-result 1 " TOKEN "\n" OUTCOME " " FAILURE_KIND " " DURATION_NS " " NOTE_WRITTEN "\n"
//   LENGTH "\n" MESSAGE LENGTH "\n" FAILURE_MESSAGE
//
// NOTE_WRITTEN is 1 when the test's failure report carried the run's one-time backtrace note.
//
// A death check. With HARNESS_DEATH_CHECK=K set as well, the child runs NAME only up to its K-th
// death check (the earlier ones pass without running their callable), and there runs the check's
// callable with standard error going to CHANNEL. Before the callable it writes the marker REACHED
// there, and after a callable that comes back, RETURNED or THREW: "harness-death " TOKEN " " WHAT
// "\n". A child whose test ended before the check writes UNREACHED instead. On Windows, an abort()
// in the callable writes ABORTED before the process ends.
namespace harness::impl {

inline constexpr std::string_view child_variable = "HARNESS_ISOLATED_CHILD";
inline constexpr std::string_view death_check_variable = "HARNESS_DEATH_CHECK";

struct child_role {
  std::uint64_t result_channel = 0;
  bool backtrace_note_pending = false;
  std::uint64_t token = 0;
  std::string test{};
  /// With K > 0, the child runs `test` up to its K-th death check (see above).
  std::uint64_t death_check = 0;

  friend bool operator==(const child_role&, const child_role&) = default;
};

/// The "NAME=VALUE" environment entry that gives a child `role`.
std::string child_role_entry(const child_role& role);

/// The role that the variable's value describes; nullopt for a malformed value.
std::optional<child_role> parse_child_role(std::string_view value);

enum class death_marker : unsigned char { reached, returned, threw, unreached, aborted };

/// The line a death-check child writes to its channel.
std::string death_marker_line(death_marker marker, std::uint64_t token);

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
