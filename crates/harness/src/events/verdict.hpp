#pragma once

#include <optional>
#include <string>

#include "events/events.hpp"
#include "harness/descriptor.hpp"
#include "harness/source_location.hpp"

// How a finished test is judged: a pure function of the test's declaration, how its body ended and
// the failures noted on its threads. The run in process and the isolated child both judge here.
namespace harness::impl {

/// What the failures noted on a test's threads add up to when the test ends.
struct recorded_failures {
  bool failed = false;
  failure_kind first_kind = failure_kind::none;  // of the first failure noted, in time
  std::string first_message{};                   // of the same
  /// Where the first failed check was raised that no harness code caught: the test's own code
  /// swallowed it (a `catch (...)`).
  std::optional<source_location> swallowed{};
};

/// How a test's body ended, before the failures noted on its threads are added.
struct body_end {
  enum class how : unsigned char {
    returned,     // returned, stopped by a failed check, or threw
    skipped,      // harness::skip
    thread_lost,  // its thread ended without returning (only an isolated child can tell)
  };
  how ended = how::returned;
  std::string returned_failure{};  // the failure text the test function returned, if any
  std::string skip_reason{};
};

/// The record of `test` with its result, note and failure set; its time and output are the
/// caller's to add.
test_record judge(const test_descriptor& test, const body_end& body,
                  const recorded_failures& failures);

}  // namespace harness::impl
