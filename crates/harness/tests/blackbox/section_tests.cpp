// Sections (HARNESS_SECTION), black-box: each test of fixture_sections runs alone, in process and
// isolated, and writes what each run of its body did into a directory made for the run; the rows
// say which runs that must be, how the test ends and what its failure reports say.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/programs.hpp"
#include "harness/harness.hpp"
#include "tests_support/scratch_directory.hpp"
#include "tests_support/text.hpp"

namespace {

using tests_support::contains;

struct section_case {
  std::string label;  // the fixture's test
  /// The runs of the body, "|" between runs and "," between the steps of one: every run starts
  /// with the shared set-up ("setup").
  std::string runs;
  std::string verdict;  // the end of the test's line in the report
  /// Parts of the failure reports, in this order, each with the message and the section line.
  std::vector<std::string> reports{};
};

const std::vector<section_case> section_cases = {
    {"no_sections", "setup,after", "ok"},
    {"flat", "setup,a,after|setup,b,after|setup,c,after", "ok"},
    {"nested", "setup,outer,x,outer end,after|setup,outer,y,outer end,after|setup,other,after",
     "ok"},
    // "b" is reached only in the run after the failure; the expect in "c" lets its run go on.
    {"a_failing_section_does_not_skip_the_others",
     "setup,a|setup,b,after|setup,c goes on,after",
     "FAILED",
     {"fatal in a\ncheck_eq failed: expected left == right\n   left: 2\n  right: 3\nsection: a\n",
      "non-fatal in c\nsection: c\n"}},
    // The section line comes before the context lines (an exception has unwound them); no run
    // gets past "a", so a last one looks for sections after it.
    {"an_exception_in_a_nested_section",
     "setup,b|setup,c|setup,after",
     "FAILED",
     {"uncaught exception of type std::runtime_error: thrown in b\nsection: a / b\n",
      "first difference at index 0: 'c' vs 'd'\nsection: a / c\ncontext: set up once per run\n"}},
    {"every_section_fails",
     "setup,a|setup,b|setup,after",
     "FAILED",
     {"a fails\nsection: a\n", "b fails\nsection: b\n"}},
    {"one_name_in_two_places", "setup,first twin|setup,second twin", "ok"},
    {"a_loop_with_one_name", "setup,pass 0,after", "ok"},
    {"a_loop_with_a_name_per_pass",
     "setup,in pass 0,after|setup,in pass 1,after|setup,in pass 2,after", "ok"},
    {"a_skip_skips_its_section_only", "setup,a|setup,b|setup,c", "ignored, no b here (section: b)"},
    // A helper's failure names the section the test's thread is in.
    {"a_helper_thread_fails_in_a_section",
     "setup,with helper|setup,alone",
     "FAILED",
     {"the helper fails\nsection: with helper\n"}},
    {"a_section_on_a_helper_thread",
     "setup,after",
     "FAILED",
     {"HARNESS_SECTION is for the test's own thread, not a helper thread or one of no test\n",
      "after\n"}},
    {"a_failure_in_a_section_s_own_code",
     "setup,outer,x|setup,outer|setup,other,after",
     "FAILED",
     {"outer fails after its nested sections\nsection: outer\n",
      "outer fails after its nested sections\nsection: outer\n"}},
    {"a_fixture_per_run", "setup,a,teardown|setup,b,teardown", "ok"},
};

/// The fixture's record as the rows write it: a run begins at each "setup".
std::string runs_recorded(const std::filesystem::path& file) {
  std::string runs;
  std::istringstream steps(tests_support::file_text(file));
  for (std::string step; std::getline(steps, step);) {
    if (!runs.empty()) {
      runs += step == "setup" ? '|' : ',';
    }
    runs += step;
  }
  return runs;
}

struct run_mode {
  std::string label;
  std::vector<std::string> arguments;
};

const run_mode modes[] = {
    {"in process", {blackbox::one}},
    {"isolated", {blackbox::z, "--isolate", blackbox::one}},
};

}  // namespace

HARNESS_TABLE_TEST(sections_rerun_the_body_once_per_leaf, section_cases) {
  for (const run_mode& mode : modes) {
    const harness::context in_mode(mode.label);
    const tests_support::scratch_directory dir("harness_sections");
    std::vector<std::string> arguments = mode.arguments;
    arguments.insert(arguments.end(), {"--exact", row.label});
    const auto result = blackbox::run(
        "fixture_sections", arguments,
        tests_support::with(blackbox::development, {{"FIXTURE_SECTIONS_DIR", dir.path.string()}}));
    harness::check_eq(runs_recorded(dir.path / row.label), row.runs);
    const std::string& report = result.standard_output;
    harness::check(contains(report, "test " + row.label + " ... " + row.verdict + "\n"),
                   [&] { return "the test's line says " + row.verdict + ":\n" + report; });
    harness::check_eq(result.exit_status, row.verdict == "FAILED" ? 101 : 0);
    std::size_t from = 0;
    for (const std::string& part : row.reports) {
      const std::size_t at = report.find(part, from);
      harness::check(at != std::string::npos,
                     [&] { return "the report has, in order:\n" + part + "\nin:\n" + report; });
      from = at + part.size();
    }
  }
}
