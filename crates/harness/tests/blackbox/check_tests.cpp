// The test-writing API as its users see it: every failure message of the checks, non-fatal
// failures, context lines, tables, fixtures and failures that no test can catch.
#include "blackbox/golden.hpp"
#include "blackbox/normalise.hpp"
#include "blackbox/process.hpp"
#include "blackbox/reading.hpp"
#include "harness/harness.hpp"

namespace {

using blackbox::contains;

}  // namespace

HARNESS_TEST(failure_messages_of_the_checks) {
  const std::vector<std::string> one = {"--test-threads", "1"};
  blackbox::check_golden_cases({
      {"comparisons", "fixture_comparisons", one, {}, 101},
      {"expect", "fixture_expect", one, {}, 101},
      // Uncaptured, each non-fatal report reaches standard error at once, between the output.
      {"expect_nocapture",
       "fixture_expect",
       {"--test-threads", "1", "--nocapture", "--exact",
        "every_expect_is_reported_and_the_test_goes_on"},
       {},
       101},
      {"exceptions", "fixture_exceptions", one, {}, 101},
  });
}

HARNESS_TEST(table_rows_and_fixtures_are_tests) {
  const std::vector<std::string> one = {"--test-threads", "1"};
  blackbox::check_golden_cases({
      {"tables", "fixture_tables", one, {}, 101},
      {"tables_list", "fixture_tables", {"--list"}, {}, 0},
      {"tables_one_row",
       "fixture_tables",
       {"--test-threads", "1", "--exact", "parses::zero"},
       {},
       0},
      {"tables_skip_a_row",
       "fixture_tables",
       {"--test-threads", "1", "parses", "--skip", "minus"},
       {},
       0},
  });
}

HARNESS_TEST(expressions_name_themselves_and_show_their_values) {
  blackbox::check_golden_cases({
      {"expressions", "fixture_expressions", {"--test-threads", "1"}, {}, 101},
  });
}

HARNESS_TEST(matchers_say_what_they_expected_in_words) {
  blackbox::check_golden_cases({
      {"matchers", "fixture_matchers", {"--test-threads", "1"}, {}, 101},
  });
}

HARNESS_TEST(each_type_of_a_typed_test_is_a_test) {
  blackbox::check_golden_cases({
      {"typed", "fixture_typed", {"--test-threads", "1"}, {}, 101},
      {"typed_list", "fixture_typed", {"--list"}, {}, 0},
      {"typed_one_type",
       "fixture_typed",
       {"--test-threads", "1", "--exact", "fits_in_32_bits::int"},
       {},
       0},
      {"typed_skip_a_type",
       "fixture_typed",
       {"--test-threads", "1", "fits_in_32_bits", "--skip", "long_long"},
       {},
       0},
  });
}

HARNESS_TEST(duplicate_names_name_both_declarations) {
  blackbox::check_golden_cases({
      {"table_duplicate_files", "fixture_duplicate_name", {}, {}, 101},
      {"table_duplicate_label", "fixture_duplicate_label", {"--list"}, {}, 101},
  });
}

HARNESS_TEST(a_failure_on_a_thread_of_no_test_is_reported_and_ends_the_run) {
  blackbox::check_golden_cases({
      {"lost_failure_plain_thread",
       "fixture_lost_failures",
       {"--test-threads", "1", "--exact", "fails_on_a_thread_of_no_test"},
       {},
       101},
  });
}

HARNESS_TEST(a_failure_in_a_destructor_during_unwinding_is_reported_before_the_end) {
  // The second exception ends the process through std::terminate; captured or not, its report
  // reaches standard error first, and the first failure's report is not lost either.
  for (const char* capture : {"0", "1"}) {
    harness::context here(std::string("HARNESS_NOCAPTURE=") + capture);
    const auto result = blackbox::run_process(
        blackbox::program_path("fixture_lost_failures"),
        {{"--test-threads", "1", "--exact", "fails_in_a_destructor_during_unwinding"},
         {{"HARNESS_NOCAPTURE", capture}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}},
         std::nullopt});
    harness::expect(!result.exit_status.has_value() || *result.exit_status != 0,
                    "the process does not end with status 0");
    const std::string error = blackbox::normalise(result.standard_error);
    const std::string everything = blackbox::normalise(result.standard_output) + error;
    harness::expect(contains(error,
                             "\nthread 'fails_in_a_destructor_during_unwinding' (<TID>) failed at "
                             "crates/harness/tests/fixtures/fixture_lost_failures.cpp:15:<COL>:\n"
                             "checked in a destructor during unwinding\n"),
                    "the destructor's failure is reported on standard error:\n" + error);
    harness::expect(contains(everything, "the first failure unwinds the test\n"),
                    "the first failure's report is kept:\n" + everything);
  }
}
