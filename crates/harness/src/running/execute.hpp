#pragma once

#include "events/events.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

/// Runs one test on the calling thread and returns its outcome, captured output and time. Every
/// failure of the test's body is caught here; its report goes into the test's output.
test_record execute_test(const test_descriptor& test, bool capture);

}  // namespace harness::impl
