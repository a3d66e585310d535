#pragma once

#include "events/events.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

/// Runs one test on the calling thread and returns its outcome, captured output and time, once the
/// body and the helper threads it started have ended. Every failure of the body is caught here;
/// checks and expects have written their reports into the test's output already, and a failed
/// check that the test's own code caught still fails the test.
test_record execute_test(const test_descriptor& test, bool capture);

}  // namespace harness::impl
