#pragma once

#include <cstddef>
#include <cstdint>

#include "harness/death.hpp"
#include "harness/descriptor.hpp"
#include "plan/child_protocol.hpp"

// Death checks (harness/death.hpp): the parent's side, which starts a child and judges how it
// ended, and the child's, which runs the test up to the check and there the callable.
namespace harness::impl {

/// Where the calling test stands with its `index`-th death check (counted from 1).
enum class death_turn : unsigned char {
  start_child,  // this process judges it: it starts a child for it
  pass_by,      // this process is a child for a later check of the test
  run_here      // this process is the child for this check
};
death_turn death_turn_of(std::uint64_t index) noexcept;

/// In the child for `index`: runs the callable with standard error going to the parent and ends
/// the process.
[[noreturn]] void die_here(death_callable callable);

/// The child's side: runs `test` as role.death_check asks (see child_protocol.hpp) on a thread
/// with `stack_size` bytes of stack, and ends the process.
[[noreturn]] void serve_death_check(const test_descriptor& test, const child_role& role,
                                    std::uint64_t channel, std::size_t stack_size);

}  // namespace harness::impl
