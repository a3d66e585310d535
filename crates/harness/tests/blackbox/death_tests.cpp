// Death checks in a run that has other tests on other threads: every test of fixture_death notes
// its starts in a file, which is read back here, so that a child that ran any test but its own,
// or a test run more often than its death checks ask, shows whatever the report says.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/scratch_directory.hpp"

namespace {

struct threaded_case {
  std::string label;
  std::vector<std::string> arguments;
  tests_support::environment variables;
};

const std::vector<threaded_case> threaded_cases = {
    {"in_process", {"--test-threads", "6"}, {}},
    {"isolated", {"--test-threads", "6", blackbox::z, "--isolate"}, blackbox::development},
    {"isolated_from_the_environment",
     {"--test-threads", "6"},
     {{"HARNESS_BOOTSTRAP", "1"}, {"HARNESS_ISOLATE", "1"}}},
};

/// How often each test started: once for the run, and once more for each death check that
/// started a child (the first check of a test whose child never comes to it included).
const std::map<std::string, int> expected_starts = {
    {"checks_the_first_before_the_second", 3},
    {"crashes_by_a_bad_pointer", 2},
#if !defined(_WIN32)
    {"crashes_by_a_broken_pipe", 2},  // a POSIX-only test
#endif
    {"crashes_by_abort", 2},
    {"crashes_when_an_exit_is_expected", 2},
    {"ends_before_the_check_in_its_child", 2},
    {"exits_when_a_crash_is_expected", 2},
    {"exits_with_another_status", 2},
    {"exits_with_the_expected_status", 2},
    {"returns_when_an_exit_is_expected", 2},
    {"standard_error_is_not_what_was_expected", 2},
    {"throws_when_an_exit_is_expected", 2},
    {"two_checks_in_one_test", 3},
};

std::map<std::string, int> starts_in(const std::filesystem::path& dir) {
  std::map<std::string, int> starts;
  std::ifstream runs(dir / "runs");
  for (std::string line; std::getline(runs, line);) {
    ++starts[line];
  }
  return starts;
}

}  // namespace

HARNESS_TABLE_TEST(death_checks_among_threads, threaded_cases) {
  const tests_support::scratch_directory scratch("harness_death");
  tests_support::environment variables = row.variables;
  variables["FIXTURE_DEATH_DIR"] = scratch.path.string();
  std::vector<std::string> arguments = row.arguments;
  arguments.push_back("--show-output");
  const auto result = blackbox::run("fixture_death", arguments, variables);
  harness::check_eq(result.exit_status, std::optional<int>(101));
  harness::check_eq(starts_in(scratch.path), expected_starts);
  // What the callable and the test before its check print in a child is the child's alone.
  const std::string everything = result.standard_output + result.standard_error;
  harness::check(everything.find("the callable's standard output is dropped") == std::string::npos,
                 "the callable's standard output reached the run's output");
  harness::check(everything.find("the second time, the test ends here\n") != std::string::npos,
                 "the output of a child that never came to its check is in the failure");
  const auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = everything.find(text); at != std::string::npos;
         at = everything.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  harness::check_eq(count("before the check, once\n"), 1);
}
