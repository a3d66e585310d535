#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "events/events.hpp"
#include "harness/descriptor.hpp"
#include "plan/child_protocol.hpp"

// One test in a child process of this same program: the parent's side and the child's.
namespace harness::impl {

struct isolation_limit {
  /// Past this moment the child is killed and the test fails as over its time limit.
  std::optional<std::chrono::steady_clock::time_point> deadline{};
  /// The harness's note on a test killed at the deadline.
  std::string reason{};
};

/// A number for each child that the test it runs does not know: bytes the test itself wrote into
/// the result channel are then no record.
std::uint64_t new_child_token();

/// Runs `test` in a child process and waits for it. Everything the child writes to its standard
/// output and error is the test's captured output (with capture on); a child that dies before it
/// sends its result fails the test with the cause as the harness's note.
test_record run_isolated(const test_descriptor& test, bool capture, const isolation_limit& limit,
                         std::size_t output_limit);

/// Called before any thread starts: from now on the children of run_isolated are forked from a
/// fork server where the platform has one (see platform::start_fork_server), each serving its
/// role from `tests` as serve_as_child does; otherwise, and where it cannot be made, they are
/// started afresh.
void prepare_isolated_children(std::span<const test_descriptor* const> tests,
                               std::size_t stack_size);

/// After the run: ends the fork server, if there is one.
void end_isolated_children();

/// The child's side: runs the test that `role` names through run_test on a thread with
/// `stack_size` bytes of stack, with standard output and error going where the parent pointed
/// them, sends the result and ends the process.
[[noreturn]] void serve_as_child(std::span<const test_descriptor* const> tests,
                                 const child_role& role, std::size_t stack_size);

}  // namespace harness::impl
