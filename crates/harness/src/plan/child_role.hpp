#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The harness's own protocol between a run in isolation and the child process that runs one of
// its tests. Users never see or type it: the parent starts this same program with no arguments
// and HARNESS_ISOLATED_CHILD set to "CHANNEL:NOTE:TOKEN:NAME", where CHANNEL is the number of an
// inherited pipe (a file descriptor, or a Windows handle value) for the child's result record,
// NOTE is 1 while the run's one-time note on backtraces is still to be written, TOKEN is a number
// the child repeats in its record (so that bytes a test wrote into the channel are no record) and
// NAME is the test to run. The child's standard output and error are the pipe the parent reads as
// the test's captured output. The child removes the variable before its test runs: programs the
// test starts are no children of a run.
namespace harness::impl {

inline constexpr std::string_view child_variable = "HARNESS_ISOLATED_CHILD";

struct child_role {
  std::uint64_t result_channel = 0;
  bool backtrace_note_pending = false;
  std::uint64_t token = 0;
  std::string test{};
};

/// What follows CHANNEL in the variable's value (the channel number is the platform's to fill in).
std::string child_role_suffix(bool backtrace_note_pending, std::uint64_t token,
                              std::string_view test);

/// The role that the variable's value describes; nullopt for a malformed value.
std::optional<child_role> parse_child_role(std::string_view value);

}  // namespace harness::impl
