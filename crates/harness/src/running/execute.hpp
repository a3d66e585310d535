#pragma once

#include <cstddef>
#include <limits>
#include <memory>

#include "capture/test_state.hpp"
#include "events/events.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

/// What one run of `test` shares between its threads, fresh; captured output beyond
/// `output_limit` bytes keeps only its head and tail.
std::shared_ptr<test_context> new_test_context(
    const test_descriptor& test, bool capture,
    std::size_t output_limit = std::numeric_limits<std::size_t>::max());

/// Runs the context's test on the calling thread and returns its outcome, captured output and
/// time, without the harness's note (see add_harness_note), once the body and the helper threads
/// it started have ended. Every failure of the body is caught here; checks and expects have
/// written their reports into the test's output already, and a failed check that the test's own
/// code caught still fails the test.
test_record run_test(const std::shared_ptr<test_context>& context);

/// The harness's own note on a failed test ("note: " + message): it ends the captured output, or
/// goes to standard error as a line when capture is off.
void add_harness_note(test_record& record, bool capture);

/// `run_test` and `add_harness_note` for a test run in this process.
test_record execute_test(const test_descriptor& test, bool capture);

}  // namespace harness::impl
