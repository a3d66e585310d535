/*
 * Turns how a test's body ended, plus the failures noted for it, into one test_record. The cases
 * in judge are tried in a fixed order and the first match decides: lost thread, clean skip,
 * should-fail, no failure, ordinary failure. Output and duration keep their defaults here.
 */
#include "events/verdict.hpp"

#include "harness/print.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

constexpr std::string_view thread_lost_message = "the test's thread ended before the test did";

std::string location_text(const source_location& where) {
  return platform::native_path(where.file) + ':' + std::to_string(where.line);
}

/// A should-fail test passes when it failed, with the expected text if one is given.
test_record judge_should_fail(const test_descriptor& test, const recorded_failures& failures) {
  test_record result{.test = &test};
  // An empty expected text is found at position 0 of any message, so such a test passes on
  // whatever failure was noted.
  if (!failures.failed) {
    result.result = outcome::failed;
    result.message = "test did not fail as expected";
  } else if (failures.first_message.find(test.should_fail.text) == std::string::npos) {
    result.result = outcome::failed;
    result.message = "failure message did not contain the expected text\n  failure message: " +
                     quoted(failures.first_message) +
                     "\n    expected text: " + quoted(test.should_fail.text);
  }
  if (result.result == outcome::failed) {
    // The harness's own verdict: no failure of the test's to show.
    result.failure = failure_kind::note;
    result.failure_message = result.message;
  }
  return result;
}

}  // namespace

test_record judge(const test_descriptor& test, const body_end& body,
                  const recorded_failures& failures) {
  // Decided before should_fail is looked at, so a lost thread fails even a test that is expected
  // to fail.
  if (body.ended == body_end::how::thread_lost) {
    return {.test = &test,
            .result = outcome::failed,
            .message = std::string(thread_lost_message),
            .failure = failure_kind::crash,
            .failure_message = std::string(thread_lost_message)};
  }
  // A failure noted before the skip wins: the test is then judged below as if it had returned, and
  // its skip reason is dropped.
  if (body.ended == body_end::how::skipped && !failures.failed) {
    return {.test = &test, .result = outcome::ignored, .message = body.skip_reason};
  }
  if (test.should_fail.expected) {
    return judge_should_fail(test, failures);
  }
  if (!failures.failed) {
    return {.test = &test};
  }
  test_record result{.test = &test,
                     .result = outcome::failed,
                     .message = body.returned_failure,
                     .failure = failures.first_kind,
                     .failure_message = failures.first_message};
  // The note goes on a new line only when the test function also returned a failure text.
  // failure_message keeps the first failure's own text.
  if (failures.swallowed) {
    result.message += (result.message.empty() ? "" : "\n") + std::string("the failure at ") +
                      location_text(*failures.swallowed) +
                      " was caught by the test's own code, which went on; a failed check fails "
                      "its test all the same";
  }
  return result;
}

}  // namespace harness::impl
