// HARNESS_RETRIES: a failed test runs again; one that passes on a later try passes with a note
// that it was flaky, one that fails every try fails with the output of every try, in every format,
// in process and isolated. fixture_retries counts each test's tries in files under
// FIXTURE_RETRIES_DIR, which the checks below read back.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "blackbox/programs.hpp"
#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"
#include "tests_support/reports.hpp"
#include "tests_support/text.hpp"

namespace {

using environment = std::map<std::string, std::string>;

// The table of modes copies this during start-up, so it has to stay defined above `modes`:
// variables of one source file are initialised in the order they are written.
const std::string z = "-Zunstable-options";

/// A new, empty directory for the try counters of one run.
std::string fresh_counter_dir() {
  // The random tag keeps the directories of separate processes apart, the counter those made
  // within one process. The counter is atomic because tests on several threads may ask for a
  // directory at once.
  static const std::string process_tag = std::to_string(std::random_device{}());
  static std::atomic<unsigned> counter{0};
  const auto dir = std::filesystem::temp_directory_path() /
                   ("harness_retries_" + process_tag + "_" + std::to_string(counter++));
  // A leftover directory of the same name would bring old try counts into the checks, so it goes
  // before the new one is made.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

/// How many times the fixture ran `test` with this counter directory.
int tries_recorded(const std::string& dir, const std::string& test) {
  int tries = 0;
  // Without a file the stream does not open and the extraction leaves `tries` at 0, so a test that
  // recorded nothing reads as no tries instead of an error.
  std::ifstream(std::filesystem::path(dir) / test) >> tries;
  return tries;
}

// Sets the bootstrap variable even for modes that pass no -Z option, so that one environment
// serves every row of `modes`.
environment retrying(const std::string& dir, const std::string& retries) {
  return {{"FIXTURE_RETRIES_DIR", dir}, {"HARNESS_RETRIES", retries}, {"HARNESS_BOOTSTRAP", "1"}};
}

tests_support::process_result run_fixture(std::vector<std::string> arguments,
                                          environment variables) {
  return tests_support::run_process(blackbox::program_path("fixture_retries"),
                                    {std::move(arguments), std::move(variables), std::nullopt});
}

// Skips `started` events, since a test may have such a line as well as its outcome under the same
// name. The pointer leads into `lines`, which must outlive it. A name without an outcome goes to
// harness::fail instead of giving null, so callers dereference the result directly.
const checkers::json_value* test_line(const std::vector<checkers::json_value>& lines,
                                      const std::string& name) {
  for (const auto& line : lines) {
    const auto* event = line.find("event");
    const auto* test = line.find("name");
    if (event != nullptr && event->text != "started" && test != nullptr && test->text == name) {
      return &line;
    }
  }
  harness::fail("no outcome line for " + name);
}

// Looks exactly two levels down, at the children of each suite under the root. The reference lies
// inside `document`, so the parsed document must outlive it.
const checkers::xml_element& test_case(const checkers::xml_document& document,
                                       const std::string& name) {
  for (const auto& suite : document.root.children) {
    for (const auto& child : suite.children) {
      if (child.name == "testcase" && child.attribute("name") != nullptr &&
          *child.attribute("name") == name) {
        return child;
      }
    }
  }
  harness::fail("no <testcase> for " + name);
}

// Takes direct children only and keeps their order in the document, which the checks of numbered
// tries rely on. The pointers lead into `element`.
std::vector<const checkers::xml_element*> children_named(const checkers::xml_element& element,
                                                         std::string_view name) {
  std::vector<const checkers::xml_element*> found;
  for (const auto& child : element.children) {
    if (child.name == name) {
      found.push_back(&child);
    }
  }
  return found;
}

// Reads only a direct child, so the output nested in a <flakyFailure> or <rerunFailure> is not
// mistaken for that of the test case around it. With no such child the text is empty, and a search
// for a try's output then fails.
std::string system_out_of(const checkers::xml_element& element) {
  const auto outs = children_named(element, "system-out");
  return outs.empty() ? "" : outs.front()->text;
}

using tests_support::contains;
using tests_support::json_lines;

/// The ways a run may go: in process, on one thread or several, and isolated.
struct run_mode {
  std::string label;
  // Must not be empty, and a -Z option has to come first: in_format looks at the front element
  // alone to decide whether to add one.
  std::vector<std::string> arguments;
};

const run_mode modes[] = {
    {"in process, one thread", {"--test-threads=1"}},
    {"in process, three threads", {"--test-threads=3"}},
    {"isolated", {z, "--isolate", "--test-threads=2"}},
};

/// The mode's arguments for a report in a development format, which needs -Z once.
std::vector<std::string> in_format(const run_mode& mode, const std::string& format) {
  std::vector<std::string> arguments = mode.arguments;
  // The isolated mode already starts with the option and stays as it is. The one-thread mode
  // becomes `-Zunstable-options --test-threads=1 --format json` for a JSON report.
  if (arguments.front() != z) {
    arguments.insert(arguments.begin(), z);
  }
  arguments.insert(arguments.end(), {"--format", format});
  return arguments;
}

/// The report with thread ids and the times of every format blanked.
std::string without_times(const std::string& report) {
  // The character class takes in signs and exponents, so `1e-05` is blanked as fully as `0.01`.
  static const std::regex json_time("\"exec_time\":[0-9.e+-]+");
  static const std::regex xml_time(" time=\"[0-9.e+-]+\"");
  // Thread ids inside XML, where the quotes around the thread's name are escaped.
  static const std::regex xml_thread("&apos; \\([0-9]+\\)");
  // A value such as `time="0.002"` becomes `time="T"`, so two runs that differ only in how long
  // they took compare equal.
  std::string text = tests_support::normalise(report);
  text = std::regex_replace(text, json_time, "\"exec_time\":T");
  text = std::regex_replace(text, xml_time, " time=\"T\"");
  return std::regex_replace(text, xml_thread, "&apos; (<TID>)");
}

/// HARNESS_RETRIES and how often each test then runs.
struct retry_case {
  const char* retries;
  int tries_of_failing;
  int tries_of_flaky;
};

// always_fails uses up the first run and every retry, so 3 retries make 4 tries. The flaky test
// stops at its first pass, so it runs twice whether 1 or 3 retries are allowed, and once with
// none.
const retry_case retry_cases[] = {{"0", 1, 1}, {"1", 2, 2}, {"3", 4, 2}};

}  // namespace

// Makes nine runs, three modes by three retry counts. The tries come from the fixture's own
// counter files, independent of what the harness reports about them.
HARNESS_TEST(retries_rerun_only_failed_tests_up_to_the_limit) {
  for (const run_mode& mode : modes) {
    const harness::context in_mode(mode.label);
    for (const retry_case& c : retry_cases) {
      const std::string retries = c.retries;
      const int tries_of_failing = c.tries_of_failing;
      const int tries_of_flaky = c.tries_of_flaky;
      const harness::context with_retries("HARNESS_RETRIES=" + retries);
      // Each run needs its own directory, because the counts read back below must be the tries of
      // this run alone.
      const std::string dir = fresh_counter_dir();
      const auto result = run_fixture(mode.arguments, retrying(dir, retries));
      harness::check_eq(tries_recorded(dir, "always_fails"), tries_of_failing);
      harness::check_eq(tries_recorded(dir, "fails_on_the_first_try"), tries_of_flaky);
      harness::check_eq(tries_recorded(dir, "passes_at_once"), 1);
      // always_fails fails whatever the retries; the flaky test passes once it may run again.
      harness::check(result.exit_status == 101, "exit status 101");
      // The summary counts tests, not tries: with 3 retries always_fails runs four times and is
      // still one failure. With 0 the flaky test fails too, which turns 2 passed and 1 failed into
      // 1 and 2.
      const bool flaky_passes = retries != "0";
      harness::check(contains(result.standard_output,
                              flaky_passes ? "test result: FAILED. 2 passed; 1 failed"
                                           : "test result: FAILED. 1 passed; 2 failed"),
                     [&] { return "the summary counts:\n" + result.standard_output; });
      std::filesystem::remove_all(dir);
    }
  }
}

HARNESS_TEST(json_lines_carry_the_tries) {
  for (const run_mode& mode : modes) {
    const harness::context in_mode(mode.label);
    const std::string dir = fresh_counter_dir();
    const auto result = run_fixture(in_format(mode, "json"), retrying(dir, "2"));
    // Kept in a local variable because the three outcome lines examined below are references into
    // it.
    const auto lines = json_lines(result.standard_output);

    const auto& flaky = *test_line(lines, "fails_on_the_first_try");
    harness::check_eq(flaky.find("event")->text, std::string("ok"));
    harness::check(flaky.find("flaky") != nullptr && flaky.find("flaky")->boolean, "flaky: true");
    // Counts the passing try as well: two tries here, of which `failed_tries` holds only the
    // first.
    harness::check_eq(flaky.find("tries")->number, 2.0);
    const auto& flaky_tries = flaky.find("failed_tries")->items;
    harness::check_eq(flaky_tries.size(), 1);
    harness::check_eq(flaky_tries[0].find("message")->text, std::string("the first try fails"));
    harness::check(contains(flaky_tries[0].find("stdout")->text, "fails_on_the_first_try, try 1"),
                   "the failed try's output");

    const auto& failing = *test_line(lines, "always_fails");
    harness::check_eq(failing.find("event")->text, std::string("failed"));
    harness::check(failing.find("flaky") == nullptr, "a test that never passed is not flaky");
    // Two retries after the first run make 3 tries. The last one is told by the test's own fields,
    // so `failed_tries` holds the 2 before it.
    harness::check_eq(failing.find("tries")->number, 3.0);
    harness::check(contains(failing.find("stdout")->text, "always_fails, try 3"), "last output");
    const auto& failed_tries = failing.find("failed_tries")->items;
    harness::check_eq(failed_tries.size(), 2);
    // Entry i belongs to try i + 1, so this checks the order as well: entry 0 must say `fails on
    // try 1`.
    for (std::size_t i = 0; i < failed_tries.size(); ++i) {
      const std::string try_number = std::to_string(i + 1);
      harness::check_eq(failed_tries[i].find("message")->text, "fails on try " + try_number);
      harness::check(
          contains(failed_tries[i].find("stdout")->text, "always_fails, try " + try_number),
          "each try's own output");
    }

    const auto& passing = *test_line(lines, "passes_at_once");
    harness::check(passing.find("tries") == nullptr && passing.find("failed_tries") == nullptr,
                   "a test that passed at once has no tries fields");
    std::filesystem::remove_all(dir);
  }
}

HARNESS_TEST(junit_reports_reruns_as_ci_servers_read_them) {
  for (const run_mode& mode : modes) {
    const harness::context in_mode(mode.label);
    const std::string dir = fresh_counter_dir();
    const auto result = run_fixture(in_format(mode, "junit"), retrying(dir, "2"));
    auto parsed = checkers::parse_xml(result.standard_output);
    // The parser gives either a document or a text naming the problem. The text has to be dealt
    // with first, since std::get for the document would throw on it.
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
      harness::fail("not well-formed XML (" + *problem + "):\n" + result.standard_output);
    }
    const auto& document = std::get<checkers::xml_document>(parsed);
    // Only always_fails counts here: the failed try of a test that passed later does not raise the
    // suite's number.
    harness::check_eq(*document.root.children.at(0).attribute("failures"), std::string("1"));

    // Passed on its second try: no <failure>, one <flakyFailure> with that try's output.
    const auto& flaky = test_case(document, "fails_on_the_first_try");
    harness::check(children_named(flaky, "failure").empty(), "a flaky test passed");
    const auto flaky_failures = children_named(flaky, "flakyFailure");
    harness::check_eq(flaky_failures.size(), 1);
    harness::check_eq(*flaky_failures[0]->attribute("message"), std::string("the first try fails"));
    harness::check_eq(*flaky_failures[0]->attribute("type"), std::string("check"));
    harness::check(contains(system_out_of(*flaky_failures[0]), "fails_on_the_first_try, try 1"),
                   "the failed try's output");

    // Failed every try: the last try's <failure> and output, a <rerunFailure> per earlier try.
    const auto& failing = test_case(document, "always_fails");
    const auto failures = children_named(failing, "failure");
    harness::check_eq(failures.size(), 1);
    harness::check_eq(*failures[0]->attribute("message"), std::string("fails on try 3"));
    harness::check(children_named(failing, "flakyFailure").empty(), "never flaky");
    const auto reruns = children_named(failing, "rerunFailure");
    harness::check_eq(reruns.size(), 2);
    // The earlier tries must appear oldest first, so the element at index 1 has to carry the
    // message and output of try 2.
    for (std::size_t i = 0; i < reruns.size(); ++i) {
      const std::string try_number = std::to_string(i + 1);
      harness::check_eq(*reruns[i]->attribute("message"), "fails on try " + try_number);
      harness::check(contains(system_out_of(*reruns[i]), "always_fails, try " + try_number),
                     "each try's own output");
    }
    harness::check(contains(system_out_of(failing), "always_fails, try 3"), "last output");

    const auto& passing = test_case(document, "passes_at_once");
    harness::check(passing.children.empty(), "a test that passed at once is a bare <testcase>");
    std::filesystem::remove_all(dir);
  }
}

// Equal reports alone would not do, since both could speak of retries. The report of the unset run
// is therefore also searched for such words, and as the two match, searching one is enough.
HARNESS_TEST(without_retries_every_report_stays_as_it_was) {
  // HARNESS_RETRIES=0 and an unset variable write the same bytes (times and thread ids aside), in
  // every format, and the failing tests run once.
  const std::vector<std::vector<std::string>> formats = {
      {"--test-threads=1"},
      {"--test-threads=1", "-q"},
      {z, "--test-threads=1", "--format", "json"},
      {z, "--test-threads=1", "--format", "junit"},
      {z, "--isolate", "--test-threads=1"},
  };
  // Every row runs on one test thread, which keeps the tests in the same order in both runs, so
  // the texts can be compared without sorting.
  for (const auto& arguments : formats) {
    const harness::context in_format(arguments.back());
    const std::string unset_dir = fresh_counter_dir();
    const std::string zero_dir = fresh_counter_dir();
    // The variables are written out here because `retrying` would set HARNESS_RETRIES, which this
    // run must go without.
    const auto unset =
        run_fixture(arguments, {{"FIXTURE_RETRIES_DIR", unset_dir}, {"HARNESS_BOOTSTRAP", "1"}});
    const auto zero = run_fixture(arguments, retrying(zero_dir, "0"));
    harness::check_eq(without_times(zero.standard_output), without_times(unset.standard_output));
    // The fixture's own path holds "retries", so look for what only a retry writes.
    for (const char* word : {"flaky", " tries)", "(try ", "\"tries\"", "rerunFailure"}) {
      harness::check(!contains(unset.standard_output, word),
                     [&] { return std::string("no word of retries: ") + word; });
    }
    // The counter files show that no test was quietly run again, which a report without retry
    // words could not prove.
    harness::check_eq(tries_recorded(unset_dir, "always_fails"), 1);
    harness::check_eq(tries_recorded(unset_dir, "fails_on_the_first_try"), 1);
    std::filesystem::remove_all(unset_dir);
    std::filesystem::remove_all(zero_dir);
  }
}

HARNESS_TEST(a_malformed_retry_count_stops_the_run) {
  // The range is tested just outside both ends, with -1 below 0 and 101 above 100, and `x` is no
  // number at all.
  for (const char* value : {"-1", "x", "101", ""}) {
    const harness::context with_value(std::string("HARNESS_RETRIES=") + value);
    const std::string dir = fresh_counter_dir();
    const auto result = run_fixture({}, {{"FIXTURE_RETRIES_DIR", dir}, {"HARNESS_RETRIES", value}});
    // Failed tests also end with status 101, so the status alone does not show a refused run. The
    // message on standard error and the missing try count below tell the two apart.
    harness::check(result.exit_status == 101, "exit status 101");
    harness::check(contains(result.standard_error, std::string("HARNESS_RETRIES is `") + value +
                                                       "`, should be a whole number of retries "
                                                       "from 0 to 100."),
                   [&] { return "stderr: " + result.standard_error; });
    // In a normal run this test records 1 whatever the retries, so 0 means that the run stopped
    // before it.
    harness::check_eq(tries_recorded(dir, "passes_at_once"), 0, "no test ran");
    std::filesystem::remove_all(dir);
  }
}
