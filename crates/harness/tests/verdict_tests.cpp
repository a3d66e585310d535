// The verdict on a finished test: its declaration, how its body ended and the failures noted on
// its threads, in, the record's result, note and failure out. The run in process and the isolated
// child both take it from here, so its rules are pinned here row by row.

#include <string>
#include <string_view>

#include "events/verdict.hpp"
#include "harness/harness.hpp"

namespace {

using harness::impl::body_end;
using harness::impl::failure_kind;
using harness::impl::outcome;
using harness::impl::recorded_failures;

constexpr harness::should_fail no_failure_expected{};
constexpr harness::should_fail any_failure{.expected = true, .text = {}};
// The text is looked for inside the first failure's message, so "boom" is satisfied by
// check_boom's "boom!" but not by check_other's "other".
constexpr harness::should_fail failure_with_boom{.expected = true, .text = "boom"};

// Left to body_end's own defaults, so the rows that use it also pin that a default body_end counts
// as a plain return with no note.
const body_end returned{};
const body_end returned_note{
    .ended = body_end::how::returned, .returned_failure = "the table was empty", .skip_reason = {}};
// The rows that end as ignored expect this reason back word for word as the record's note.
const body_end skipped{
    .ended = body_end::how::skipped, .returned_failure = {}, .skip_reason = "no network here"};
// Carries no text of its own: the message these rows expect has to come from judge().
const body_end thread_lost{.ended = body_end::how::thread_lost};

const recorded_failures none{};
const recorded_failures check_boom{
    .failed = true, .first_kind = failure_kind::check, .first_message = "boom!", .swallowed = {}};
const recorded_failures check_other{
    .failed = true, .first_kind = failure_kind::check, .first_message = "other", .swallowed = {}};
// Differs from check_boom in its kind as well as its text, so a verdict that reported "check" for
// whatever failed would be noticed.
const recorded_failures exception_first{.failed = true,
                                        .first_kind = failure_kind::exception,
                                        .first_message = "uncaught exception of type int",
                                        .swallowed = {}};
// Repeats the text of returned_note, because a returned failure shows up both in how the body
// ended and in the noted failures. Change the two strings together.
const recorded_failures note_first{.failed = true,
                                   .first_kind = failure_kind::note,
                                   .first_message = "the table was empty",
                                   .swallowed = {}};
const recorded_failures swallowed_check{.failed = true,
                                        .first_kind = failure_kind::check,
                                        .first_message = "boom!",
                                        .swallowed = harness::source_location{"here.cpp", 7, 3}};

// Must match judge()'s wording exactly, since rows compare whole strings. The file and line in it
// come from swallowed_check.
constexpr std::string_view swallowed_note =
    "the failure at here.cpp:7 was caught by the test's own code, which went on; a failed check "
    "fails its test all the same";

// One row of the table. The body and failures are references to the constants above, so several
// rows can share one input without copying it.
struct verdict_case {
  std::string_view label;
  harness::should_fail should_fail;
  const body_end& body;
  const recorded_failures& failures;
  std::string expected;  // as render() writes it
};

// There is no default label, so a compiler that checks enum switches can point out a new kind. The
// last enumerator breaks to the final return, which gives the function a value on every path.
std::string_view kind_word(failure_kind kind) {
  switch (kind) {
    case failure_kind::none:
      return "none";
    case failure_kind::check:
      return "check";
    case failure_kind::exception:
      return "exception";
    case failure_kind::note:
      return "note";
    case failure_kind::crash:
      return "crash";
    case failure_kind::timeout:
      break;
  }
  return "timeout";
}

// Built like kind_word(): the last enumerator falls out of the switch to the closing return.
std::string_view result_word(outcome result) {
  switch (result) {
    case outcome::passed:
      return "passed";
    case outcome::failed:
      return "failed";
    case outcome::ignored:
      return "ignored";
    case outcome::time_limit_failed:
      break;
  }
  return "time_limit_failed";
}

/// "RESULT KIND | NOTE | FAILURE MESSAGE".
std::string render(const harness::impl::test_record& judged) {
  // Empty parts keep their separators, so a pass with no note and no failure reads "passed none |
  // | ", with two blanks between the bars.
  return std::string(result_word(judged.result)) + ' ' + std::string(kind_word(judged.failure)) +
         " | " + judged.message + " | " + judged.failure_message;
}

// Must stay above the table, whose initialisers read it: within one source file such strings are
// constructed from top to bottom.
const std::string mismatch_note =
    "failure message did not contain the expected text\n  failure message: \"other\"\n    "
    "expected text: \"boom\"";

// Rows give a label, the declaration, the body's end, the noted failures and the rendered verdict.
// They run from plain tests through should_fail to lost threads. In the mismatch row, "boom" is
// wanted and "other" was noted, so the kind turns from check to note and the mismatch text fills
// both the note and the failure message.
const verdict_case verdict_cases[] = {
    {"nothing_failed_passes", no_failure_expected, returned, none, "passed none |  | "},
    {"a_failed_check_fails_without_a_note", no_failure_expected, returned, check_boom,
     "failed check |  | boom!"},
    {"the_first_failure_names_the_kind", no_failure_expected, returned, exception_first,
     "failed exception |  | uncaught exception of type int"},
    {"a_returned_failure_is_the_note", no_failure_expected, returned_note, note_first,
     "failed note | the table was empty | the table was empty"},
    {"a_swallowed_check_still_fails", no_failure_expected, returned, swallowed_check,
     "failed check | " + std::string(swallowed_note) + " | boom!"},
    {"a_swallowed_check_follows_the_returned_note", no_failure_expected, returned_note,
     swallowed_check,
     "failed check | the table was empty\n" + std::string(swallowed_note) + " | boom!"},
    {"a_skip_ignores_the_test", no_failure_expected, skipped, none,
     "ignored none | no network here | "},
    {"a_skip_after_a_failure_fails", no_failure_expected, skipped, check_boom,
     "failed check |  | boom!"},
    {"should_fail_without_a_failure_fails", any_failure, returned, none,
     "failed note | test did not fail as expected | test did not fail as expected"},
    {"should_fail_with_a_failure_passes", any_failure, returned, exception_first,
     "passed none |  | "},
    {"should_fail_passes_over_a_swallowed_check", any_failure, returned, swallowed_check,
     "passed none |  | "},
    {"should_fail_with_the_expected_text_passes", failure_with_boom, returned, check_boom,
     "passed none |  | "},
    {"should_fail_reads_only_the_first_failure", failure_with_boom, returned, check_other,
     "failed note | " + mismatch_note + " | " + mismatch_note},
    {"should_fail_skipped_before_failing_is_ignored", any_failure, skipped, none,
     "ignored none | no network here | "},
    {"should_fail_skipped_after_failing_passes", failure_with_boom, skipped, check_boom,
     "passed none |  | "},
    {"a_lost_thread_is_a_crash", no_failure_expected, thread_lost, none,
     "failed crash | the test's thread ended before the test did | the test's thread ended before "
     "the test did"},
    {"a_lost_thread_outweighs_should_fail", failure_with_boom, thread_lost, check_boom,
     "failed crash | the test's thread ended before the test did | the test's thread ended before "
     "the test did"},
};

}  // namespace

HARNESS_TABLE_TEST(judged, verdict_cases) {
  const harness::test_descriptor test{
      .name = "t", .source_file = "t.cpp", .should_fail = row.should_fail};
  // The inputs are made by hand, so a row needs no real thread, skip or exception to reach its
  // verdict.
  const harness::impl::test_record judged = harness::impl::judge(test, row.body, row.failures);
  // Compares addresses, not contents: the record points back at the descriptor it was given, so
  // that descriptor has to outlive any use of the pointer.
  harness::check(judged.test == &test, "the record is the test's");
  // Comparing the rendered line covers result, kind, note and failure message in one check, and a
  // mismatch shows them together.
  harness::check_eq(render(judged), row.expected);
}

HARNESS_MAIN()
