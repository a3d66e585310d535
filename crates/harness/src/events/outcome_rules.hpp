#pragma once

#include <string_view>

#include "events/events.hpp"

// The rules every report format applies to a finished test, in one place.
namespace harness::impl {

/// The exit status of a run that failed: a failed test, a rejected command line, a harness error.
inline constexpr int failure_exit_status = 101;

/// Failed checks and exceeded time limits alike fail the run.
constexpr bool is_failure(outcome result) noexcept {
  return result == outcome::failed || result == outcome::time_limit_failed;
}

/// Whether a report shows the test's captured output: always for a failure, for a pass only under
/// --show-output, never for an ignored test.
constexpr bool output_shown(outcome result, bool show_output) noexcept {
  return is_failure(result) || (result == outcome::passed && show_output);
}

/// "ok", "failed" or "ignored", as the machine-readable report and the log file name outcomes.
constexpr std::string_view outcome_word(outcome result) noexcept {
  switch (result) {
    case outcome::passed:
      return "ok";
    case outcome::ignored:
      return "ignored";
    case outcome::failed:
    case outcome::time_limit_failed:
      break;
  }
  return "failed";
}

/// "unit", "integration", "doc" or "other", as machine-readable reports name a test's kind.
constexpr std::string_view kind_name(test_kind kind) noexcept {
  switch (kind) {
    case test_kind::unit:
      return "unit";
    case test_kind::integration:
      return "integration";
    case test_kind::doc:
      return "doc";
    case test_kind::other:
      break;
  }
  return "other";
}

/// The message a crashed test's failure carries in machine-readable reports.
inline constexpr std::string_view crash_message = "the process crashed while this test ran";

/// What machine-readable reports say about the test that ended the run.
constexpr std::string_view crash_cause(const test_crashed& crashed) noexcept {
  return crashed.cause.empty() ? crash_message : crashed.cause;
}

}  // namespace harness::impl
