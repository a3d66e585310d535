// The test-writing API as its users see it (its failure messages are golden::comparisons,
// golden::expect, golden::tables and others): failures that no test can catch.
#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"
#include "tests_support/text.hpp"

namespace {

using tests_support::contains;

}  // namespace

HARNESS_TEST(a_failure_in_a_destructor_during_unwinding_is_reported_before_the_end) {
  // The second exception ends the process through std::terminate; captured or not, its report
  // reaches standard error first, and the first failure's report is not lost either.
  for (const char* capture : {"0", "1"}) {
    harness::context here(std::string("HARNESS_NOCAPTURE=") + capture);
    const auto result = tests_support::run_process(
        blackbox::program_path("fixture_lost_failures"),
        {{"--test-threads", "1", "--exact", "fails_in_a_destructor_during_unwinding"},
         {{"HARNESS_NOCAPTURE", capture}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}},
         std::nullopt});
    harness::expect(!result.exit_status.has_value() || *result.exit_status != 0,
                    "the process does not end with status 0");
    const std::string error = tests_support::normalise(result.standard_error);
    const std::string everything = tests_support::normalise(result.standard_output) + error;
    harness::expect(contains(error,
                             "\nthread 'fails_in_a_destructor_during_unwinding' (<TID>) failed at "
                             "crates/harness/tests/fixtures/fixture_lost_failures.cpp:15:<COL>:\n"
                             "checked in a destructor during unwinding\n"),
                    "the destructor's failure is reported on standard error:\n" + error);
    harness::expect(contains(everything, "the first failure unwinds the test\n"),
                    "the first failure's report is kept:\n" + everything);
  }
}
