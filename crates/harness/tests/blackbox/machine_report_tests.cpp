// The gated JSON Lines and JUnit reports, read back with strict parsers: what CI systems see.
#include <algorithm>
#include <set>
#include <sstream>

#include "blackbox/programs.hpp"
#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"
#include "harness/harness.hpp"
#include "tests_support/process.hpp"
#include "tests_support/reports.hpp"

namespace {

// Runs fixture programs with the gated report formats switched on and parses what they print, so a
// report that is malformed fails before its content is looked at. The JSON tests read one object
// per line and compare test events with the suite's totals; the JUnit tests walk the XML tree from
// the single suite down to its test cases. Listings are checked for names, tags and source
// positions, and crashed runs for reports that are still complete. The map below opens the
// development gate and is the default environment of the runs.
const std::map<std::string, std::string> development = {{"HARNESS_BOOTSTRAP", "1"}};

// Completing the reports after a crash tries the test's output lock inside the signal handler,
// which ThreadSanitizer would otherwise stop the program for.
const std::map<std::string, std::string> development_crash = {
    {"HARNESS_BOOTSTRAP", "1"}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}};

// Runs a fixture with the unstable options enabled. An environment given by the caller replaces
// the default and is not merged with it, so it must contain HARNESS_BOOTSTRAP itself or the gated
// formats are refused.
tests_support::process_result run_gated(
    const std::string& program, std::vector<std::string> arguments,
    const std::map<std::string, std::string>& environment = development) {
  // The vector is a copy owned by this function, so the insertion does not reach the caller's
  // list, which one test below uses for two runs.
  arguments.insert(arguments.begin(), "-Zunstable-options");
  return tests_support::run_process(blackbox::program_path(program),
                                    {std::move(arguments), environment, std::nullopt});
}

checkers::xml_document xml_document_of(const std::string& text) {
  auto parsed = checkers::parse_xml(text);
  // The parser returns either a document or a text that describes the problem. The text case fails
  // the test here and shows the whole output, so the std::get below finds a document.
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    harness::fail("not well-formed XML (" + *problem + "):\n" + text);
  }
  return std::get<checkers::xml_document>(std::move(parsed));
}

// Returns a reference into the document, which must outlive it. Callers either keep the document
// in a variable or copy the suite within the same expression.
const checkers::xml_element& only_suite(const checkers::xml_document& document) {
  // The number of children is tested before the first one is read, so an empty root fails the
  // check and is not indexed.
  harness::check(document.root.name == "testsuites" && document.root.children.size() == 1 &&
                     document.root.children[0].name == "testsuite",
                 "one <testsuite> inside <testsuites>");
  return document.root.children[0];
}

// Finds the first test case of that name and returns a pointer into the suite, or nullptr when
// there is none, so callers test the result first. An element without a name attribute is passed
// over.
const checkers::xml_element* test_case(const checkers::xml_element& suite, std::string_view name) {
  for (const auto& child : suite.children) {
    if (child.name == "testcase" && child.attribute("name") && *child.attribute("name") == name) {
      return &child;
    }
  }
  return nullptr;
}

// Looks at direct children and not deeper, which suits outcome elements such as <failure> and
// <skipped> that sit right under the test case.
bool has_child(const checkers::xml_element& element, std::string_view name) {
  return std::any_of(element.children.begin(), element.children.end(),
                     [&](const auto& child) { return child.name == name; });
}

/// A path as the platform writes it: Windows builds record backslash-separated source paths.
std::string native_path(std::string path) {
#if defined(_WIN32)
  // Without this the expected paths would hold forward slashes and never match a report written by
  // a Windows build.
  std::replace(path.begin(), path.end(), '/', '\\');
#endif
  return path;
}

using tests_support::json_lines;
using tests_support::number_of;
using tests_support::text_of;

}  // namespace

// Counts the test events of three different fixtures and holds them against the number announced
// at the start and the totals given at the end.
HARNESS_TEST(json_lines_parse_and_agree_with_the_summary) {
  for (const char* program : {"fixture_outcomes", "fixture_mixed_output", "fixture_passing"}) {
    const auto result = run_gated(program, {"--format", "json", "--show-output"});
    const auto lines = json_lines(result.standard_output);
    // Guards the calls of front() and back() below, which need a line to exist, and makes sure
    // that the start and the end are two different lines.
    harness::check(lines.size() >= 2, "a suite start and end at least");
    harness::check(
        text_of(lines.front(), "type") == "suite" && text_of(lines.front(), "event") == "started",
        "the first line starts the suite");
    const auto& end = lines.back();
    const double announced = number_of(lines.front(), "test_count");
    std::size_t ok = 0, failed = 0, ignored = 0;
    // Names seen in a "started" event, used to show that no test finishes before it has started.
    std::set<std::string> started;
    for (const auto& line : lines) {
      if (text_of(line, "type") != "test") {
        continue;
      }
      const std::string event = text_of(line, "event");
      if (event == "started") {
        started.insert(text_of(line, "name"));
        continue;
      }
      // Each comparison adds 0 or 1, so an event with another name changes none of the counters
      // and would show up as a missing test in the sum below.
      ok += event == "ok";
      failed += event == "failed";
      ignored += event == "ignored";
      // Ignored tests are left out, as they do not run and need no "started" event.
      if (event == "ok" || event == "failed") {
        harness::check_eq(started.count(text_of(line, "name")), 1,
                          "a test finished after it started: " + checkers::to_json(line));
      }
      if (event == "failed") {
        // The field must be present even if the test printed nothing, so readers of the report can
        // rely on it.
        harness::check(line.find("stdout") != nullptr,
                       "a failed test carries its output: " + checkers::to_json(line));
      }
    }
    // For fixture_outcomes the JUnit test below expects 11 tests with 6 failed and 3 skipped,
    // which leaves 2 passed: 2 + 6 + 3 gives 11 again.
    harness::check(ok + failed + ignored == announced, "every announced test finishes once");
    const harness::context suite_end("the suite's end agrees with the test events");
    harness::check_eq(number_of(end, "passed"), ok);
    harness::check_eq(number_of(end, "failed"), failed);
    harness::check_eq(number_of(end, "ignored"), ignored);
    // One failed test is enough to make the suite "failed" and the status 101; ignored tests
    // affect neither.
    harness::check(text_of(end, "event") == (failed == 0 ? "ok" : "failed"), "suite outcome");
    harness::check(result.exit_status == (failed == 0 ? 0 : 101),
                   "exit status follows the outcome");
  }
}

HARNESS_TEST(source_paths_are_written_the_same_way_everywhere) {
  // The declaration's path in the listing and the check's path in a failure report agree, in
  // the platform's own spelling.
  const auto listing = run_gated("fixture_failing", {"--list", "--format", "json"});
  const auto lines = json_lines(listing.standard_output);
  const std::string file = native_path("crates/harness/tests/fixtures/fixture_failing.cpp");
  // The first listed test stands for the file, since the path is the same for tests declared in
  // one source file.
  harness::check_eq(text_of(lines.front(), "source_path"), file, "listing path");
  const auto report = run_gated("fixture_failing", {"--test-threads", "1"});
  // The colon after the path is part of the search, so the path must be complete and be followed
  // by a position.
  harness::check(report.standard_output.find("failed at " + file + ":") != std::string::npos,
                 "no failure report at " + file + " in:\n" + report.standard_output);
}

HARNESS_TEST(json_listing_carries_kind_source_and_span) {
  const auto result = run_gated("fixture_passing", {"--list", "--format", "json"});
  harness::check(result.exit_status == 0, "listing exits with 0");
  const auto lines = json_lines(result.standard_output);
  // Must come before lines[2] and lines[3] are read, as both indexes rely on there being four
  // lines.
  harness::check(lines.size() == 4, "three tests and a closing line");
  // gamma_passes is declared on line 6 of its file, its name starting at column 14.
  const auto& gamma = lines[2];
  const harness::context entry("listing entry " + checkers::to_json(gamma));
  harness::expect_eq(text_of(gamma, "name"), "gamma_passes");
  harness::expect_eq(text_of(gamma, "kind"), "unit");
  harness::expect_eq(text_of(gamma, "source_path"),
                     native_path("crates/harness/tests/fixtures/fixture_passing.cpp"));
  harness::expect_eq(number_of(gamma, "start_line"), 6);
  // Columns count from 1: "HARNESS_TEST(" takes 13 characters, so the name starts at 14.
  harness::expect_eq(number_of(gamma, "start_col"), 14);
  harness::expect_eq(number_of(gamma, "end_line"), 6);
  // The end column is the one after the name's last character: gamma_passes has 12 characters, and
  // 14 + 12 is 26.
  harness::expect_eq(number_of(gamma, "end_col"), 26);
  harness::check(number_of(lines[3], "tests") == 3, "the closing line counts the tests");
}

// Checks the columns of tests whose position comes from a table, with names of different lengths
// to show that the end follows the name and the start does not.
HARNESS_TEST(listing_gives_each_name_the_column_its_table_fixes) {
  const auto result = run_gated("fixture_name_column", {"--list", "--format", "json"});
  harness::check(result.exit_status == 0, "listing exits with 0");
  const auto lines = json_lines(result.standard_output);
  harness::check_eq(lines.size(), std::size_t{3}, "two tests and a closing line");
  harness::check_eq(text_of(lines[0], "name"), std::string("a_much_longer_name_of_a_test"));
  harness::check_eq(text_of(lines[1], "name"), std::string("short_name"));
  // Stops before the last line, which is the closing one and has no position. Writing it as i + 1
  // < size also avoids the wraparound that size - 1 has for an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto& entry = lines[i];
    const harness::context where("listing entry " + checkers::to_json(entry));
    const auto name = text_of(entry, "name");
    harness::expect_eq(number_of(entry, "start_col"), 4);
    // The end is the start plus the length of the name: short_name has 10 characters and ends at
    // 14, and a_much_longer_name_of_a_test has 28 and ends at 32.
    harness::expect_eq(number_of(entry, "end_col"), 4 + static_cast<double>(name.size()));
    harness::expect_eq(number_of(entry, "end_line"), number_of(entry, "start_line"));
  }
}

HARNESS_TEST(junit_document_is_well_formed_with_the_right_counts) {
  const auto result = run_gated("fixture_outcomes", {"--format", "junit"});
  harness::check(result.exit_status == 101, "a failing run exits with 101");
  const auto document = xml_document_of(result.standard_output);
  const auto& suite = only_suite(document);
  // Attributes are compared as text, exactly as written in the document. The numbers leave 11 - 6
  // - 3 = 2 tests that pass.
  harness::check(*suite.attribute("tests") == "11" && *suite.attribute("failures") == "6" &&
                     *suite.attribute("skipped") == "3" && *suite.attribute("errors") == "0",
                 "suite totals");
  const auto* failed = test_case(suite, "throws_std_exception");
  harness::check(failed != nullptr && has_child(*failed, "failure"), "a failed test has <failure>");
  const auto* skipped = test_case(suite, "ignored_with_message");
  harness::check(skipped != nullptr && has_child(*skipped, "skipped"),
                 "an ignored test has <skipped>");
  // A test that is expected to fail and does so counts as passed, so its element must be empty,
  // without a <failure>.
  const auto* passed = test_case(suite, "should_fail_and_fails");
  harness::check(passed != nullptr && passed->children.empty(), "a passing test has no children");

  // Captured bytes that XML forbids or that are not UTF-8 must not break the document.
  const auto hostile = run_gated("fixture_mixed_output", {"--format", "junit"});
  // The document is a temporary here. Plain auto copies the suite out of it before it is
  // destroyed; a reference in its place would dangle on the next line.
  const auto hostile_suite = only_suite(xml_document_of(hostile.standard_output));
  harness::check(*hostile_suite.attribute("failures") == "4", "four failures in the hostile run");
}

// The display names of fixture_display_names, in table order (bytes ascending).
const std::vector<std::string> display_names = {
    "Fits in 64 bits::int",
    "Fits in 64 bits::long",
    "Gr\xC3\xB6\xC3\x9F"
    "e \xE2\x89\xA4 4 KiB, \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
    "Parser.RejectsEmptyInput",
    "Parses numbers::minus_twelve",
    "Parses numbers::zero",
    "Valid option names",
    "fails with its name in the report",
    "markup <a href='x'> & \"y\"\twith a tab",
    "odd;names [with \"quotes\"] $HOME \\ and ]==] too",
    "plain_identifier_name",
    "unbalanced [ bracket; ${not_a_variable}",
};

// Returns the tags in the order of the listing. An entry without the field gives an empty vector,
// so a caller that cares about the difference has to look for the field itself.
std::vector<std::string> tags_of(const checkers::json_value& entry) {
  std::vector<std::string> tags;
  if (const auto* found = entry.find("tags")) {
    // Checks the type first, so that a string or an object in place of the array is not taken for
    // an empty list of tags.
    harness::check(found->type == checkers::json_value::kind::array, "tags are an array");
    for (const auto& tag : found->items) {
      tags.push_back(tag.text);
    }
  }
  return tags;
}

HARNESS_TEST(display_names_and_tags_read_back_exactly_from_the_json_listing) {
  const auto result = run_gated("fixture_display_names", {"--list", "--format", "json"});
  harness::check_eq(result.exit_status, 0, "listing exits with 0");
  const auto lines = json_lines(result.standard_output);
  // Twelve names and the closing line make 13. The loop below skips that last line.
  harness::check_eq(lines.size(), display_names.size() + 1, "a line per test and a closing line");
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    names.push_back(text_of(lines[i], "name"));
    // Refers to the element just added. It stays valid for the rest of this pass, because the
    // vector grows again only in the next one.
    const std::string& name = names.back();
    const std::vector<std::string> tags = tags_of(lines[i]);
    const harness::context entry("listing entry " + checkers::to_json(lines[i]));
    if (name == "Valid option names") {
      harness::expect_eq(tags, std::vector<std::string>{"cli", "parse"});
    } else if (name.starts_with("Parses numbers::")) {
      // Both rows of the table test carry the same tags, so the part of the name before "::" is
      // enough to choose the expected ones.
      harness::expect_eq(tags, std::vector<std::string>{"parse", "table"});
    } else if (name == "Parser.RejectsEmptyInput") {
      harness::expect_eq(tags, std::vector<std::string>{"parse"});
    } else {
      // Untagged tests must leave the field out entirely; an empty array would fail here, although
      // tags_of returns the same for both.
      harness::expect(lines[i].find("tags") == nullptr, "an untagged test has no tags field");
    }
  }
  // Compares names and order together, after the loop, so that a wrong name is shown next to the
  // complete list.
  harness::check_eq(names, display_names);
}

HARNESS_TEST(display_names_read_back_exactly_from_json_lines_and_junit) {
  // With one test thread the tests finish in table order, so the names can be compared as a
  // sequence and not as a set.
  const auto json = run_gated("fixture_display_names", {"--test-threads", "1", "--format", "json"});
  harness::check_eq(json.exit_status, 101, "one test fails");
  std::vector<std::string> finished;
  std::vector<std::string> failed;
  for (const auto& line : json_lines(json.standard_output)) {
    const std::string event = text_of(line, "event");
    // Leaves out the suite's lines and the "started" events, so each test adds its name once, when
    // its outcome is known.
    if (text_of(line, "type") == "test" && event != "started") {
      finished.push_back(text_of(line, "name"));
      if (event == "failed") {
        failed.push_back(finished.back());
      }
    }
  }
  harness::expect_eq(finished, display_names, "JSON Lines outcomes");
  harness::expect_eq(failed, std::vector<std::string>{"fails with its name in the report"});

  // A tab, quotes and markup in an attribute survive only as references: a literal tab would be
  // read back as a blank.
  const auto junit =
      run_gated("fixture_display_names", {"--test-threads", "1", "--format", "junit"});
  harness::check_eq(junit.exit_status, 101, "one test fails");
  const auto document = xml_document_of(junit.standard_output);
  const auto& suite = only_suite(document);
  std::vector<std::string> cases;
  for (const auto& child : suite.children) {
    if (child.name == "testcase") {
      // A test case without a name is recorded as an empty string. It keeps its place in the list,
      // and the comparison below shows where the name is missing.
      cases.push_back(child.attribute("name") != nullptr ? *child.attribute("name") : "");
    }
  }
  harness::expect_eq(cases, display_names, "JUnit test cases");
  // Looks the test up by its full display name, so this also shows that a name with blanks can be
  // used to find its element.
  const auto* failing = test_case(suite, "fails with its name in the report");
  harness::check(failing != nullptr && has_child(*failing, "failure"),
                 "the failing test has <failure>");
}

// Crashes a test in three ways and requires that both formats can still be parsed and name the
// crashed test as failed.
HARNESS_TEST(crash_still_leaves_a_usable_machine_report) {
  for (const char* test : {"segfaults", "aborts", "throws_from_noexcept"}) {
    // Each run selects a single crashing test, because the crash ends the whole process and later
    // tests would not run.
    const auto junit =
        run_gated("fixture_crash", {"--format", "junit", "--exact", test}, development_crash);
    harness::check(junit.exit_status != 0, "a crashed run does not end with 0");
    const auto document = xml_document_of(junit.standard_output);
    const auto* crashed = test_case(only_suite(document), test);
    const harness::context here(test);
    // Must hold before the children are searched below, since crashed is null when the report
    // lacks the test.
    harness::check(crashed != nullptr && has_child(*crashed, "failure"),
                   "the crashed test is a failure");
    const auto out = std::find_if(crashed->children.begin(), crashed->children.end(),
                                  [](const auto& c) { return c.name == "system-out"; });
    // Position 0 means that the captured text starts with these words. The test against end()
    // comes first, so a missing element is not dereferenced.
    harness::check(out != crashed->children.end() && out->text.find("output before") == 0,
                   "the captured output is kept");

    const auto json =
        run_gated("fixture_crash", {"--format", "json", "--exact", test}, development_crash);
    const auto lines = json_lines(json.standard_output);
    harness::check(lines.size() >= 2, "the crashed test's line and the suite's");
    // The crashed test's failed line, then the suite's, which ends the report.
    const auto& crashed_line = lines[lines.size() - 2];
    const harness::context crash_line("JSON line " + checkers::to_json(crashed_line));
    harness::check_eq(text_of(crashed_line, "name"), test);
    harness::check_eq(text_of(crashed_line, "event"), "failed");
    // "output before" has 13 characters, so the comparison ignores whatever the test prints after
    // them.
    harness::check_eq(text_of(crashed_line, "stdout").substr(0, 13), "output before");
    const auto& last = lines.back();
    const harness::context last_line("last JSON line " + checkers::to_json(last));
    harness::check_eq(text_of(last, "type"), "suite");
    harness::check_eq(text_of(last, "event"), "failed");
    harness::check_eq(number_of(last, "failed"), 1);
  }
}

HARNESS_TEST(isolated_crashes_are_ordinary_failures_in_machine_reports) {
  // Each crashed or hung test is one failed test with its output and cause; the rest pass.
#if defined(_WIN32)
  const std::string timeout = "5";  // under Wine a process takes a while to start
#else
  // The same text goes into the environment and into the expected cause, so the limit can be
  // changed here alone.
  const std::string timeout = "1";
#endif
  // This map takes the place of run_gated's default environment, so the development variable is
  // repeated in it.
  const std::map<std::string, std::string> environment = {{"HARNESS_BOOTSTRAP", "1"},
                                                          {"HARNESS_TEST_TIMEOUT", timeout}};
  // Maps each test that must fail to its cause. "passes" is absent on purpose for the lookup
  // below: a failed line with that name is then reported as unexpected.
  const std::map<std::string, std::string> causes = {
#if defined(_WIN32)
    {"aborts", "exited with status 3 before the test finished (as abort() does)"},
    {"segfaults", "terminated by exception 0xC0000005 (EXCEPTION_ACCESS_VIOLATION)"},
#else
    {"aborts", "terminated by signal 6 (SIGABRT)"},
    {"segfaults", "terminated by signal 11 (SIGSEGV)"},
#endif
    {"waits_forever", "killed after running over HARNESS_TEST_TIMEOUT (" + timeout + " s)"},
  };
  const std::vector<std::string> tests = {"aborts", "passes", "segfaults", "waits_forever"};
  // The format's name is at index 1, where the second run replaces it. The test names after it act
  // as filters.
  std::vector<std::string> arguments = {"--format", "json"};
  arguments.insert(arguments.end(), tests.begin(), tests.end());
  const auto json = run_gated("fixture_isolation", arguments, environment);
  harness::check(json.exit_status == 101, "a run with crashes exits with 101");
  const auto lines = json_lines(json.standard_output);
  std::size_t failed_lines = 0;
  for (const auto& line : lines) {
    if (text_of(line, "type") != "test" || text_of(line, "event") != "failed") {
      continue;
    }
    ++failed_lines;
    const std::string name = text_of(line, "name");
    // The name is looked up with count before at() is called, because at() throws for a name that
    // is not in the map and the failure would then not show the line.
    harness::check(causes.count(name) == 1 && text_of(line, "message") == causes.at(name) &&
                       text_of(line, "stdout").find("output before") == 0,
                   [&] { return "unexpected failed line: " + checkers::to_json(line); });
  }
  const auto& end = lines.back();
  // Counting the lines catches a test that is reported twice or not at all: four tests ran, three
  // failed lines and one passed make up the total.
  harness::check(
      failed_lines == 3 && number_of(end, "passed") == 1 && number_of(end, "failed") == 3,
      [&] { return "unexpected totals: " + checkers::to_json(end); });

  // Turns the same command line into a JUnit run. Index 1 is still the format, because run_gated
  // put its own option into a copy.
  arguments[1] = "junit";
  const auto junit = run_gated("fixture_isolation", arguments, environment);
  const auto document = xml_document_of(junit.standard_output);
  const auto& suite = only_suite(document);
  // Four tests with three failures, the same result that the JSON run gave.
  harness::check(*suite.attribute("tests") == "4" && *suite.attribute("failures") == "3",
                 "suite totals");
  for (const auto& entry : causes) {
    // Named copies: lambdas of clang 14 cannot capture structured bindings.
    const std::string& name = entry.first;
    const std::string& cause = entry.second;
    const auto* element = test_case(suite, name);
    harness::check(element != nullptr, [&] { return name + ": no <testcase>"; });
    const auto failure = std::find_if(element->children.begin(), element->children.end(),
                                      [](const auto& c) { return c.name == "failure"; });
    // JUnit puts a prefix before the cause of a hang, which the JSON message does not have. With a
    // limit of 1 the text is "time limit exceeded: killed after running over HARNESS_TEST_TIMEOUT
    // (1 s)"; crashes use the bare cause.
    const std::string expected = name == "waits_forever" ? "time limit exceeded: " + cause : cause;
    // The order of the conditions matters: the element must exist before its attribute is read,
    // and the attribute must exist before its text is compared.
    harness::check(failure != element->children.end() && failure->attribute("message") &&
                       *failure->attribute("message") == expected,
                   [&] { return name + ": no <failure message=\"" + expected + "\">"; });
  }
}
