#pragma once

#include <chrono>
#include <string>

#include "report/events.hpp"
#include "report/reporter.hpp"

// When a test takes the whole process down, the machine-readable formats still owe their readers
// a usable report. The fatal-failure hook writes what these return, after which the process dies.
namespace harness::impl {

/// The JSON Lines reporter's final line for the test that crashed: a "failed" test event with its
/// captured output. The lines written before the crash stay as they are.
std::string json_crash_completion(const json_reporter& reporter, const test_record& crashed);

/// The whole JUnit document, since the reporter writes nothing before the run ends: every test
/// finished so far plus `crashed` as a failure, with totals that count it. `elapsed` is the run's
/// wall time so far (0 when unknown). Empty when the document was already written.
std::string junit_crash_completion(const junit_reporter& reporter, const test_record& crashed,
                                   std::chrono::nanoseconds elapsed = {});

/// The message given to a crashed test whose record carries none.
inline constexpr std::string_view crash_message = "the process crashed while this test ran";

}  // namespace harness::impl
