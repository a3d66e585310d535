#pragma once

#include <memory>

#include "capture/test_state.hpp"
#include "events/verdict.hpp"
#include "harness/descriptor.hpp"

namespace harness::impl {

/// One run of a test's body on the calling thread, which works for the test: how it ended, and
/// `unwound` set when it ended by an exception.
using body_run = body_end (*)(const test_descriptor& test, test_context& context, bool& unwound);

/// Runs the context's test body with `run_once` once per leaf section (once for a body without
/// sections), each run after the helper threads of the one before have ended; a failed or
/// skipped run does not stop the others. Returns how the runs ended together: skipped when one
/// was (its reason names the section), and the first failure text a run returned.
body_end run_per_section(const std::shared_ptr<test_context>& context, body_run run_once);

}  // namespace harness::impl
