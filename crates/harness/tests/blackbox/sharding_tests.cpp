// Sharding by environment variables and the other variables of Bazel's test protocol, as a test
// runner drives a program: every shard's run and listing, the files the runner asks for, and the
// JUnit report written beside an unchanged console report.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>

#include "blackbox/programs.hpp"
#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"
#include "harness/harness.hpp"
#include "tests_support/golden.hpp"
#include "tests_support/process.hpp"
#include "tests_support/reports.hpp"
#include "tests_support/scratch_directory.hpp"
#include "tests_support/text.hpp"

namespace fs = std::filesystem;
using environment = std::map<std::string, std::string>;

namespace {

using blackbox::run;
using tests_support::contains;

/// The tests that a pretty report says ran, from its "test NAME ... OUTCOME" lines.
std::vector<std::string> reported_tests(const std::string& report) {
  // Names come back in the order of the report, which can differ between runs with several
  // threads. Callers either sort them or run with one thread before comparing.
  std::vector<std::string> names;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    const std::size_t dots = line.find(" ... ");
    // The summary line also starts with "test ", so the dots are required as well. For "test
    // test_095 ... FAILED" the dots start at 13, and the 8 characters from 5 on are "test_095".
    if (line.starts_with("test ") && dots != std::string::npos) {
      names.push_back(line.substr(5, dots - 5));
    }
  }
  return names;
}

/// The tests of a --list output, from its "NAME: test" lines.
std::vector<std::string> listed_tests(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // ": test" is six characters, so "test_001: test" gives "test_001". The closing count line,
    // such as "3 tests, 0 benchmarks", does not end that way and is left out.
    if (line.ends_with(": test")) {
      names.push_back(line.substr(0, line.size() - 6));
    }
  }
  return names;
}

/// The number before " filtered out" in a report's summary line.
std::size_t filtered_out(const std::string& report) {
  // The first match in the whole report is taken, so this suits only reports in which no test
  // prints these words before the summary.
  const std::size_t end = report.find(" filtered out");
  harness::check(end != std::string::npos, [&] { return "no summary line in:\n" + report; });
  // The search starts one character before the match, because the match itself begins with a
  // space. In "; 77 filtered out" it goes back from the second 7 to the space before the number,
  // and the next position starts "77".
  const std::size_t start = report.rfind(' ', end - 1) + 1;
  return std::stoul(report.substr(start, end - start));
}

// Besides making messages readable, this turns a list into one string that a test can compare with
// a literal. No names give an empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : " ") + name;
  }
  return text;
}

using tests_support::file_text;
using tests_support::junit_case;
using tests_support::junit_suite;
using tests_support::junit_test_names;
using tests_support::scratch_directory;

/// The variables that name a shard: Bazel's pair or the harness's own.
environment shard_variables(bool bazel, std::size_t index, std::size_t total) {
  // Both variables of a pair are set together, since the harness refuses one without the other.
  // The index counts from 0, so it stays below the total.
  if (bazel) {
    return {{"TEST_TOTAL_SHARDS", std::to_string(total)},
            {"TEST_SHARD_INDEX", std::to_string(index)}};
  }
  return {{"HARNESS_TOTAL_SHARDS", std::to_string(total)},
          {"HARNESS_SHARD_INDEX", std::to_string(index)}};
}

}  // namespace

// For each selection and shard count, the unsharded run is the reference. Each shard is then run
// and listed with the same variables, and three things must hold: the shards together run exactly
// the selection, a shard's listing matches its run, and the shard sizes are within one of each
// other.
HARNESS_TEST(shards_partition_the_selection) {
  // fixture_many: test_000 ... test_099, of which test_095 fails.
  const struct {
    // These are handed to the program as they are, so they can hold options such as --skip as well
    // as name filters.
    std::vector<std::string> filters;
    std::size_t total;
    bool bazel;
  } cases[] = {
      {{}, 1, false}, {{}, 2, true},          {{}, 3, false},
      {{}, 7, true},  {{"test_0"}, 3, false}, {{"--skip", "test_09", "test_0"}, 4, true},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.total) + " shards by " +
                             (c.bazel ? "Bazel's" : "the harness's") + " variables, filters [" +
                             joined(c.filters) + "]";
    // No shard variables are passed here, so the run covers the whole selection. For the filters
    // that skip "test_09" that is 90 of the 100 tests.
    const auto unsharded = run("fixture_many", c.filters);
    std::vector<std::string> selection = reported_tests(unsharded.standard_output);
    std::sort(selection.begin(), selection.end());
    // With an empty selection the comparisons below would hold without showing anything, so a
    // filter that matches no test has to fail here.
    harness::check(!selection.empty(), [&] { return what + ": the unsharded run ran nothing"; });

    // A multiset keeps duplicates: a test run by two shards appears twice and makes the union
    // differ from the selection. A plain set would hide that.
    std::multiset<std::string> union_of_shards;
    std::vector<std::size_t> sizes;
    for (std::size_t index = 0; index < c.total; ++index) {
      const environment variables = shard_variables(c.bazel, index, c.total);
      const auto shard = run("fixture_many", c.filters, variables);
      const std::vector<std::string> ran = reported_tests(shard.standard_output);
      const std::string where = what + ", shard " + std::to_string(index);
      // The 100 is the number of tests in the fixture, so tests removed by a filter and tests of
      // other shards are counted together. With 90 selected tests in 4 shards, a shard that runs
      // 23 reports 77: 10 skipped by name and 67 left to the others.
      harness::check(filtered_out(shard.standard_output) == 100 - ran.size(), [&] {
        return where + ": tests of other shards must count as filtered out:\n" +
               shard.standard_output;
      });
      // Only the shard that gets test_095 may fail. With three shards and no filter, the test is
      // at position 95 and 95 mod 3 is 2, so shard 2 ends with 101 and the others with 0. Where
      // "test_09" is skipped, every shard ends with 0.
      const bool has_failing = std::count(ran.begin(), ran.end(), "test_095") == 1;
      harness::check(shard.exit_status == (has_failing ? 101 : 0), [&] {
        return where + ": exit status " + std::to_string(shard.exit_status.value_or(-1));
      });

      // A copy, because the case's own filters are needed again for the next shard.
      std::vector<std::string> arguments = c.filters;
      arguments.insert(arguments.begin(), "--list");
      const auto listing = run("fixture_many", arguments, variables);
      std::vector<std::string> listed = listed_tests(listing.standard_output);
      // Only the names that ran are sorted. The listing is compared as printed, so this also
      // requires it to be in name order.
      std::vector<std::string> sorted_ran = ran;
      std::sort(sorted_ran.begin(), sorted_ran.end());
      // Listing runs no test, so its status is 0 even for the shard that holds the failing one.
      harness::check(listing.exit_status == 0 && listed == sorted_ran, [&] {
        return where + ": the listing [" + joined(listed) + "] is not the tests that ran [" +
               joined(sorted_ran) + "]";
      });
      // The newline in front makes the whole number count: without it, a listing of "34 tests, "
      // would also match an expected "4 tests, ". A single test takes the singular form.
      harness::check(
          contains(listing.standard_output, "\n" + std::to_string(listed.size()) +
                                                (listed.size() == 1 ? " test, " : " tests, ")),
          [&] { return where + ": the listing counts other tests:\n" + listing.standard_output; });
      union_of_shards.insert(ran.begin(), ran.end());
      sizes.push_back(ran.size());
    }
    // A multiset is iterated in sorted order, so the result can be compared directly with the
    // sorted selection.
    const std::vector<std::string> all(union_of_shards.begin(), union_of_shards.end());
    harness::check(all == selection, [&] {
      return what + ": the shards ran [" + joined(all) + "], the unsharded run [" +
             joined(selection) + "]";
    });
    // Every case has at least one shard, so there are always sizes to point at. 100 tests in 7
    // shards give two shards of 15 and five of 14.
    const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
    harness::check(*largest - *smallest <= 1,
                   [&] { return what + ": shard sizes differ by more than one test"; });
  }
}

HARNESS_TEST(shard_assignment_is_round_robin_over_the_sorted_selection) {
  // The documented assignment, which runners and users may rely on: the selection in name order,
  // dealt out like cards. Shuffling changes the order within a shard, never its tests.
  const environment second_of_three = {{"HARNESS_TOTAL_SHARDS", "3"}, {"HARNESS_SHARD_INDEX", "1"}};
  // "test_00" selects the ten tests test_000 to test_009. Dealt to three shards in turn, shard 1
  // gets positions 1, 4 and 7, which are the three names expected below.
  const auto listing = run("fixture_many", {"--list", "test_00"}, second_of_three);
  harness::check(listing.standard_output ==
                     "test_001: test\ntest_004: test\ntest_007: test\n\n"
                     "3 tests, 0 benchmarks\n",
                 [&] { return "unexpected listing:\n" + listing.standard_output; });
  environment shuffled = second_of_three;
  // Shuffling is a gated option, which this variable and -Zunstable-options open together. The
  // shard variables are still in the copied environment, so the same shard is run.
  shuffled["HARNESS_BOOTSTRAP"] = "1";
  const auto run_shuffled =
      run("fixture_many", {"-Zunstable-options", "--shuffle-seed", "5", "test_00"}, shuffled);
  std::vector<std::string> ran = reported_tests(run_shuffled.standard_output);
  // Sorting drops the shuffled order on purpose: only which tests ran is compared.
  std::sort(ran.begin(), ran.end());
  harness::check(joined(ran) == "test_001 test_004 test_007", [&] {
    return "a shuffled shard ran other tests:\n" + run_shuffled.standard_output;
  });
}

HARNESS_TEST(bazel_variables_win_over_the_harness_pair) {
  // The two pairs are chosen to give different answers. The fixture's tests in name order are
  // alpha_prints_to_both_streams, beta_passes and gamma_passes; shard 1 of 2 holds only
  // beta_passes, while shard 0 of 3 would hold only the alpha test.
  environment both = {{"TEST_TOTAL_SHARDS", "2"},
                      {"TEST_SHARD_INDEX", "1"},
                      {"HARNESS_TOTAL_SHARDS", "3"},
                      {"HARNESS_SHARD_INDEX", "0"}};
  const auto listing = run("fixture_passing", {"--list"}, both);
  harness::check(listing.standard_output == "beta_passes: test\n\n1 test, 0 benchmarks\n",
                 [&] { return "not Bazel's shard 1 of 2:\n" + listing.standard_output; });
  // The harness's pair is not even read then, so a malformed one does not matter.
  both["HARNESS_SHARD_INDEX"] = "many";
  harness::check(run("fixture_passing", {"--list"}, both).exit_status == 0,
                 "a malformed harness pair beside Bazel's is ignored");
}

// Each row must stop the program with status 101 before anything reaches standard output, with the
// message on standard error. The rows cover a total that is zero, empty or no number, an index
// outside 0 to total - 1, and a pair with one half unset.
HARNESS_TEST(invalid_shard_variables_stop_the_main_thread) {
  // Bazel's pair out of range: golden::shard_index_out_of_range.
  const struct {
    environment variables;
    // Looked for with a newline on both sides, so it has to be a complete line of standard error
    // and not part of a longer one.
    std::string message;
  } cases[] = {
      {{{"HARNESS_TOTAL_SHARDS", "0"}, {"HARNESS_SHARD_INDEX", "0"}},
       "HARNESS_TOTAL_SHARDS is `0`, should be a positive integer."},
      {{{"HARNESS_TOTAL_SHARDS", "four"}, {"HARNESS_SHARD_INDEX", "0"}},
       "HARNESS_TOTAL_SHARDS is `four`, should be a positive integer."},
      {{{"TEST_TOTAL_SHARDS", ""}, {"TEST_SHARD_INDEX", "0"}},
       "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
      {{{"HARNESS_TOTAL_SHARDS", "3"}, {"HARNESS_SHARD_INDEX", "-1"}},
       "HARNESS_SHARD_INDEX is `-1`, should be a number from 0 to 2 (HARNESS_TOTAL_SHARDS is 3)."},
      {{{"TEST_TOTAL_SHARDS", "3"}, {"TEST_SHARD_INDEX", "3"}},
       "TEST_SHARD_INDEX is `3`, should be a number from 0 to 2 (TEST_TOTAL_SHARDS is 3)."},
      {{{"HARNESS_TOTAL_SHARDS", "2"}},
       "HARNESS_TOTAL_SHARDS is `2` but HARNESS_SHARD_INDEX is not set; set both or neither."},
      {{{"TEST_SHARD_INDEX", "0"}},
       "TEST_SHARD_INDEX is `0` but TEST_TOTAL_SHARDS is not set; set both or neither."},
  };
  // Problems are collected over all rows and reported once at the end, so one wrong message does
  // not hide the state of the rows after it.
  std::string problems;
  for (const auto& c : cases) {
    // Listing and running alike: neither may quietly run or list another set of tests.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"--list"}}) {
      const auto result = run("fixture_passing", arguments, c.variables);
      if (result.exit_status != 101 || !result.standard_output.empty() ||
          !contains(result.standard_error, "thread 'main'") ||
          !contains(result.standard_error, "\n" + c.message + "\n")) {
        // A process that ended without an exit status is shown as -1. The outputs are quoted so
        // that empty text and line breaks stay visible in the message.
        problems += c.message + (arguments.empty() ? " (run)" : " (--list)") + ": status " +
                    std::to_string(result.exit_status.value_or(-1)) + ", stdout " +
                    harness::quoted(result.standard_output) + ", stderr " +
                    harness::quoted(result.standard_error) + "\n";
      }
    }
  }
  harness::check(problems.empty(), [&] { return problems; });
}

HARNESS_TEST(a_shard_under_bazel_test_variables) {
  // As `bazel test` with shard_count = 2 runs it: each shard has a status file to touch, a
  // premature-exit file and a report file; the console report is that of the shard's tests.
  scratch_directory scratch("harness_sharding_tests");
  // Indexed by shard. The fixture's three tests are dealt out in name order, so shard 0 gets the
  // first and third and shard 1 the second.
  const std::vector<std::vector<std::string>> expected_tests = {
      {"alpha_prints_to_both_streams", "gamma_passes"}, {"beta_passes"}};
  for (std::size_t index = 0; index < 2; ++index) {
    const fs::path shard = scratch.path / ("shard" + std::to_string(index));
    // The folder has to exist before the run: a report file that cannot be created stops the
    // program before any test.
    fs::create_directories(shard);
    environment variables = shard_variables(true, index, 2);
    variables.insert({{"TEST_SHARD_STATUS_FILE", (shard / "status").string()},
                      {"TEST_PREMATURE_EXIT_FILE", (shard / "premature_exit").string()},
                      {"XML_OUTPUT_FILE", (shard / "test.xml").string()}});
    // One thread keeps the tests in name order, which matters because the names from both reports
    // are compared below without sorting.
    const auto result = run("fixture_passing", {"--test-threads=1"}, variables);
    const std::string where = "shard " + std::to_string(index);
    harness::check(result.exit_status == 0, where + ": a passing shard exits with 0");
    harness::check(reported_tests(result.standard_output) == expected_tests[index], [&] {
      return where + ": the console report shows [" +
             joined(reported_tests(result.standard_output)) + "]";
    });
    harness::check(fs::exists(shard / "status"), where + ": the shard status file is not touched");
    // This shows only that the file is gone after a normal end. That it is made at all is shown by
    // the crashing case of the next test.
    harness::check(!fs::exists(shard / "premature_exit"),
                   where + ": the premature-exit file outlived a normal end");
    const checkers::xml_element suite = junit_suite(shard / "test.xml");
    harness::check(junit_test_names(suite) == expected_tests[index], [&] {
      return where + ": the JUnit report has [" + joined(junit_test_names(suite)) + "]";
    });
    for (const std::string& name : expected_tests[index]) {
      harness::check(*junit_case(suite, name).attribute("classname") ==
                         "crates.harness.tests.fixtures.fixture_passing",
                     "classname from the declaring file");
    }
  }
}

HARNESS_TEST(premature_exit_file_stays_only_when_the_process_dies) {
  scratch_directory scratch("harness_sharding_tests");
  // All cases share this path, so each must leave it free for the next one.
  const fs::path marker = scratch.path / "premature_exit";
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    // Whether the file is still there after the run. It tells a runner that the process died
    // before its normal end, which failed tests alone do not mean.
    bool stays;
  } cases[] = {
      {"fixture_passing", {}, false},
      {"fixture_failing", {}, false},  // failed tests are a normal end too
      {"fixture_crash", {"--exact", "aborts"}, true},
  };
  for (const auto& c : cases) {
    const auto result = run(c.program, c.arguments,
                            {{"TEST_PREMATURE_EXIT_FILE", marker.string()},
                             {"TSAN_OPTIONS", "report_signal_unsafe=0"}});
    harness::check(fs::exists(marker) == c.stays, [&] {
      return std::string(c.program) + ": the premature-exit file " +
             (c.stays ? "is gone" : "is still there") + " after exit status " +
             std::to_string(result.exit_status.value_or(-1));
    });
    // Without this, a file left by one case could be taken for that of the next. Removing a file
    // that does not exist is no error here.
    fs::remove(marker);
  }
}

HARNESS_TEST(xml_output_file_gets_junit_while_the_console_report_stays) {
  scratch_directory scratch("harness_sharding_tests");
  const fs::path report = scratch.path / "test.xml";
  // The very console report of a run without the variable.
  tests_support::check_golden({"outcomes",
                               "fixture_outcomes",
                               {"--test-threads", "1"},
                               {{"XML_OUTPUT_FILE", report.string()}},
                               101,
                               "outcomes.stdout",
                               ""},
                              blackbox::program_path("fixture_outcomes"), HARNESS_EXPECTED_DIR);
  // The report is read only now because the golden check above is what runs the program and so
  // writes the file.
  const checkers::xml_element suite = junit_suite(report);
  harness::check(*suite.attribute("tests") == "11" && *suite.attribute("failures") == "6" &&
                     *suite.attribute("skipped") == "3",
                 "suite totals of fixture_outcomes");
  harness::check(*junit_case(suite, "throws_std_exception").attribute("classname") ==
                     "crates.harness.tests.fixtures.fixture_outcomes",
                 "classname from the declaring file");

  // A report file that cannot be made stops the run before any test, like a log file.
  const std::string unwritable = (scratch.path / "missing" / "test.xml").string();
  const auto refused = run("fixture_passing", {}, {{"XML_OUTPUT_FILE", unwritable}});
  // The empty standard output shows that the run was refused before even its header was printed.
  harness::check(refused.exit_status == 101 && refused.standard_output.empty() &&
                     contains(refused.standard_error, "cannot create the JUnit report"),
                 [&] {
                   return "an unwritable report file: status " +
                          std::to_string(refused.exit_status.value_or(-1)) + ", stderr " +
                          harness::quoted(refused.standard_error);
                 });
}

HARNESS_TEST(gated_options_declared_stable_need_neither_bootstrap_nor_z) {
  // Neither -Z unstable-options nor HARNESS_BOOTSTRAP is given, so the format is accepted only
  // because the fixture declares it stable.
  const auto json = run("fixture_stable_formats", {"--format", "json", "--test-threads", "1"});
  harness::check(json.exit_status == 101, "a failing test still fails the run");
  std::istringstream lines(json.standard_output);
  std::size_t count = 0;
  // The loop itself does the counting, so each line of standard output must parse as JSON and is
  // included in the total of 8 checked below.
  for (std::string line; std::getline(lines, line); ++count) {
    auto parsed = checkers::parse_json(line);
    harness::check(std::holds_alternative<checkers::json_value>(parsed),
                   [&] { return "not JSON: " + line; });
  }
  harness::check(count == 8, [&] { return "JSON lines of the run:\n" + json.standard_output; });

  const auto junit = run("fixture_stable_formats", {"--format=junit"});
  // The whole of standard output is parsed as one document, so any other text printed around the
  // XML would fail this.
  auto document = checkers::parse_xml(junit.standard_output);
  harness::check(std::holds_alternative<checkers::xml_document>(document),
                 [&] { return "not a JUnit document:\n" + junit.standard_output; });

  // The shuffle is switched on by its variable and the seed is given by the option, so both ways
  // past the gate are covered. One selected test is enough, as the header names the seed.
  const auto shuffled =
      run("fixture_stable_formats", {"--shuffle-seed", "3", "--exact", "first_passes"},
          {{"HARNESS_SHUFFLE", "1"}});
  harness::check(contains(shuffled.standard_output, "running 1 test (shuffle seed: 3)"),
                 [&] { return "gated options and their variables:\n" + shuffled.standard_output; });

  // The program that keeps the gate keeps it.
  const auto gated = run("fixture_passing", {"--format", "junit"});
  // The standard error is compared as a whole, so the refusal must be the only thing written
  // there.
  harness::check(
      gated.exit_status == 101 &&
          gated.standard_error ==
              "error: the \"junit\" format is only accepted by development builds of the harness "
              "with -Z unstable-options\n",
      [&] { return "the JUnit format got through the gate: " + gated.standard_error; });
}
