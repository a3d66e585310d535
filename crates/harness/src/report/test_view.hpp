#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string_view>

#include "events/events.hpp"
#include "events/outcome_rules.hpp"

// A finished test and a test that cut the run short are rendered by the same per-test code of
// each report: both are seen through this view, which copies and allocates nothing, so that the
// crash path can use it.
namespace harness::impl {

struct test_view {
  const test_descriptor* test = nullptr;
  outcome result = outcome::passed;
  /// The ignore message, or the harness's note on a failure; may be empty.
  std::string_view message{};
  failure_kind failure = failure_kind::none;
  /// The first failure report's text; empty for a test that did not fail.
  std::string_view failure_message{};
  output_pieces output{};
  /// Absent when the test never finished.
  std::optional<std::chrono::nanoseconds> duration{};
  std::span<const test_record> failed_tries{};
};

inline test_view view_of(const test_record& record) noexcept {
  return {.test = record.test,
          .result = record.result,
          .message = record.message,
          .failure = record.failure,
          .failure_message = record.failure_message,
          .output = std::string_view(record.output),
          .duration = record.duration,
          .failed_tries = record.failed_tries};
}

/// A test that cut the run short, as the record the reports give it: failed by a crash, with the
/// cause as both its note and its failure message, and no time.
inline test_view view_of(const test_crashed& crashed) noexcept {
  const std::string_view cause = crash_cause(crashed);
  return {.test = crashed.test,
          .result = outcome::failed,
          .message = cause,
          .failure = failure_kind::crash,
          .failure_message = cause,
          .output = crashed.output,
          .duration = std::nullopt,
          .failed_tries = {}};
}

}  // namespace harness::impl
