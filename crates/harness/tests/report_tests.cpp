// The machine-readable reports (JSON Lines, JUnit XML, the JSON listing) and the log file, fed
// fixed event lists in process and read back with strict readers of our own; and the fan-out that
// writes what they say.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "checkers/json_reader.hpp"
#include "checkers/xml_reader.hpp"
#include "events/outcome_rules.hpp"
#include "harness/harness.hpp"
#include "platform/platform.hpp"
#include "report/fan_out.hpp"
#include "report/json_writer.hpp"
#include "report/listing.hpp"
#include "report/reporter.hpp"
#include "tests_support/scratch_directory.hpp"
#include "text/numbers.hpp"

// Allocations made on a thread while it counts them: a run cut short may be finished inside a
// signal handler, where the allocator may be locked by the code that crashed.
namespace {
// Both variables are thread_local, so allocations made by other threads are left out and no
// locking is needed. Counting is off by default; one test below raises the flag around a single
// call and lowers it again straight after.
thread_local bool counting_allocations = false;
thread_local std::size_t allocations_counted = 0;
}  // namespace

// ThreadSanitizer's runtime defines every form of new and delete in one object, which a program
// cannot replace in part; there the count is not taken, and the test checks the files alone.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define REPORT_TESTS_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer through this macro, Clang through __has_feature. The __has_feature
// test above is nested in its own #if because a compiler that lacks it could not parse the call,
// even behind a defined() in the same expression.
#define REPORT_TESTS_UNDER_TSAN 1
#endif

#if !defined(REPORT_TESTS_UNDER_TSAN)

// Every form of new and delete that the library may pair is replaced, each on malloc and free:
// with one left to a sanitizer's runtime, memory from its new would reach our delete. Kept out of
// line: inlined, the compiler would pair each `new` with the `free` inside.
namespace {
// Backs all four forms of new. It reports failure as null and leaves the reaction to the caller:
// the plain forms throw, the nothrow forms pass the null on. A request is counted before malloc
// runs, so one that fails is counted too.
void* counted_allocation(std::size_t size) noexcept {
  if (counting_allocations) {
    ++allocations_counted;
  }
  // malloc(0) may return null, which the callers would take for exhausted memory. Asking for one
  // byte gives a zero-sized new the non-null pointer that C++ requires.
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* memory = counted_allocation(size)) {
    return memory;
  }
  // The plain forms may not return null: the compiler assumes their result is valid and would
  // construct an object there, so failure has to leave as an exception.
  throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size) {
  if (void* memory = counted_allocation(size)) {
    return memory;
  }
  throw std::bad_alloc();
}

// The nothrow forms are noexcept and hand the null to the caller, so they count like the plain
// forms but contain no throw.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return counted_allocation(size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return counted_allocation(size);
}

[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}

[[gnu::noinline]] void operator delete[](void* memory) noexcept {
  std::free(memory);
}

// The compiler may call the sized forms when it knows the object's size. free finds the block from
// the pointer alone, so the size is left unused, and null is accepted as delete requires.
[[gnu::noinline]] void operator delete(void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

[[gnu::noinline]] void operator delete[](void* memory, std::size_t /*size*/) noexcept {
  std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
  std::free(memory);
}

[[gnu::noinline]] void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
  std::free(memory);
}
#endif

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

using harness::test_descriptor;
using harness::test_kind;
using harness::impl::event;
using harness::impl::outcome;
using harness::impl::run_finished;
using harness::impl::run_plan;
using harness::impl::run_started;
using harness::impl::test_crashed;
using harness::impl::test_finished;
using harness::impl::test_long_running;
using harness::impl::test_record;
using harness::impl::test_started;

// Has no source file, which is why the JUnit tests below expect its class name to be the plain
// word "test".
const test_descriptor adds{.name = "math::adds", .kind = test_kind::unit};
// The four span numbers differ where they can, so the listing test notices swapped fields: they
// must come out as start_line 7, start_col 4, end_line 7 and end_col 15.
const test_descriptor writes_file{.name = "writes_file",
                                  .source_file = "crates/app/tests/logging_tests.cpp",
                                  .span = {7, 4, 7, 15},
                                  .kind = test_kind::integration};
const test_descriptor doc_example{.name = "doc_example", .kind = test_kind::doc};
// The path uses backslashes on purpose. The JSON listing must escape and keep them, while the
// JUnit class name must turn them into dots, giving crates.app.tests.pending.
const test_descriptor pending{.name = "pending",
                              .ignore = true,
                              .ignore_message = "not yet",
                              .source_file = "crates\\app\\tests\\pending.cpp",
                              .span = {12, 13, 12, 20},
                              .kind = test_kind::other};
// Reported as ignored without any message, the counterpart of pending: JUnit then writes a skipped
// element with no message attribute, and the log line has no colon and note.
const test_descriptor skipped_quietly{.name = "skipped_quietly", .kind = test_kind::unit};

// The record points at the descriptor instead of owning it, so the descriptor must outlive every
// use of the record. Mind the argument order: output comes before message. The failure kind and
// failure message keep their defaults, so a failed record made here describes itself through
// message alone.
test_record record(const test_descriptor& test, outcome result, std::string output = {},
                   std::string message = {}, std::chrono::nanoseconds duration = {}) {
  return test_record{.test = &test,
                     .result = result,
                     .message = std::move(message),
                     .output = std::move(output),
                     .duration = duration};
}

// Builds on record() and then fills in the two fields that it leaves alone. The note ends up in
// the record's message, apart from failure_message, which lets a test set either, both or neither
// and watch which one a report picks.
test_record failed_record(const test_descriptor& test, harness::impl::failure_kind kind,
                          std::string failure_message, std::string output = {},
                          std::chrono::nanoseconds duration = {}, std::string note = {}) {
  test_record failed = record(test, outcome::failed, std::move(output), std::move(note), duration);
  failed.failure = kind;
  failed.failure_message = std::move(failure_message);
  return failed;
}

event finished(test_record r) {
  return test_finished{std::move(r)};
}

// ---- reading the reports back ----

checkers::json_value json_of(std::string_view text) {
  // parse_json returns a variant: the parsed value, or a string saying what is wrong. The string
  // has to be ruled out first, because std::get throws when the variant holds the other
  // alternative.
  auto parsed = checkers::parse_json(text);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    harness::fail("not JSON (" + *error + "): " + std::string(text));
  }
  return std::get<checkers::json_value>(std::move(parsed));
}

// Returns the document by value. Elements reached through it live inside it, so a caller that
// keeps a reference to one must keep the document in a variable as well.
checkers::xml_document xml_of(std::string_view text) {
  auto parsed = checkers::parse_xml(text);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    harness::fail("not well-formed XML (" + *error + "):\n" + std::string(text));
  }
  return std::get<checkers::xml_document>(std::move(parsed));
}

/// The lines of `text`, which must end with a line feed unless empty.
std::vector<std::string> lines_of(std::string_view text) {
  // The loop below relies on this. Without a final line feed, find would return npos, npos + 1
  // would wrap to 0, and remove_prefix(0) would leave the loop running for ever.
  harness::check(text.empty() || text.back() == '\n',
                 "text does not end with a line feed: " + harness::quoted(text));
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // The line is kept without its line feed, and blank lines are kept as well: "a\n\nb\n" gives
    // "a", "" and "b".
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Both sides go through the reader and are compared as values, so the spelling of an escape or the
// spacing does not matter. A mistake in the expected text fails the test too, as text that is not
// JSON.
void check_same_json(std::string_view actual, std::string_view expected, std::string_view what) {
  harness::check_eq(json_of(actual), json_of(expected), what);
}

/// A one-line picture of an element for comparisons: name(attr=value ...)'text'{children}, the
/// text shown only when it is not blank.
std::string outline(const checkers::xml_element& element) {
  std::string text = element.name + "(";
  for (const checkers::xml_attribute& attribute : element.attributes) {
    // The first attribute is recognised by its address, which works because the loop variable is a
    // reference into the vector; a copy would have another address and always get the separator.
    // The children below are separated the same way.
    text += (&attribute == &element.attributes.front() ? "" : " ") + attribute.name + "=" +
            attribute.value;
  }
  text += ")";
  // Blank means spaces, tabs and line feeds alone, as between indented tags. Text with anything
  // else in it is shown whole, its surrounding blanks included, so a lost line feed in captured
  // output still shows up.
  if (element.text.find_first_not_of(" \t\n") != std::string::npos) {
    text += "'" + element.text + "'";
  }
  text += "{";
  for (const checkers::xml_element& child : element.children) {
    text += (&child == &element.children.front() ? "" : ",") + outline(child);
  }
  return text + "}";
}

// Comparing one string covers names, attribute order, text and nesting at once, and a mismatch
// shows both pictures in full.
void check_outline(const checkers::xml_element& element, std::string_view expected,
                   std::string_view what) {
  harness::check_eq(outline(element), expected, what);
}

/// Bytes that a test may print or be named, and how each format must give them back.
struct hostile_case {
  std::string_view what;
  std::string bytes;
  std::string as_json;  // what a JSON parser decodes
  std::string as_xml;   // what an XML parser decodes
};

// The table is a function-local static, built on the first call and shared by the JSON and the
// JUnit test. The returned reference and the strings behind it stay valid to the end of the
// program.
const std::vector<hostile_case>& hostile_cases() {
  // JSON can escape control characters, while XML 1.0 admits only tab, line feed and carriage
  // return below U+0020, so the others read back as U+FFFD there. Invalid UTF-8 is replaced in
  // both formats: the three bytes of an encoded surrogate give three U+FFFD, the cut-off sequence
  // e2 82 gives one. The s suffix on the control characters keeps their leading zero byte, at
  // which a plain literal would end.
  static const std::vector<hostile_case> cases{
      {"quotes and backslashes", R"(say "hi" \ / 'x')", R"(say "hi" \ / 'x')",
       R"(say "hi" \ / 'x')"},
      {"markup and a CDATA end", "<tag a=\"v\">&amp; ]]> ]]]>", "<tag a=\"v\">&amp; ]]> ]]]>",
       "<tag a=\"v\">&amp; ]]> ]]]>"},
      {"line breaks and tabs", "a\tb\nc\r\nd\re", "a\tb\nc\r\nd\re", "a\tb\nc\r\nd\re"},
      {"control characters", "\0\x01\b\f\x1b[31m\x1f\x7f"s, "\0\x01\b\f\x1b[31m\x1f\x7f"s,
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD[31m\uFFFD\x7f"},
      {"invalid UTF-8", "bad \xff\xfe \xc0\xaf end \xe2\x82",
       "bad \uFFFD\uFFFD \uFFFD\uFFFD end \uFFFD", "bad \uFFFD\uFFFD \uFFFD\uFFFD end \uFFFD"},
      {"an encoded surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},
      {"noncharacters U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", "\xef\xbf\xbe\xef\xbf\xbf",
       "\uFFFD\uFFFD"},
      {"non-ASCII text", "\u00e9 \u20ac \U0001F600", "\u00e9 \u20ac \U0001F600",
       "\u00e9 \u20ac \U0001F600"},
  };
  return cases;
}

// ---- JSON Lines ----

struct json_case {
  std::string_view what;
  // Each case brings its own plan, because the same event can give different lines: a pass shows
  // its output only with show_output, and a test shows its time only with report_time.
  run_plan plan;
  event input;
  std::string_view expected;  // the single line the event must produce
};

HARNESS_TEST(json_reporter_writes_one_line_per_event) {
  const run_plan plain{};
  const run_plan show_output{.show_output = true};
  const run_plan timed{.report_time = true};
  // The suite's last line has exec_time even under the plain plan, whereas test lines need
  // report_time, and an ignored test has no time even then. Times are seconds without trailing
  // zeros: 250ms is 0.25, 3s is 3, and 1s + 5ns is 1.000000005, so no nanosecond is lost. A test
  // past its time limit is a plain "failed" with a reason beside it.
  const std::vector<json_case> cases{
      {"run start", plain, run_started{3, {}},
       R"({"type":"suite","event":"started","test_count":3})"},
      {"run start with a shuffle seed", plain, run_started{2, 12345},
       R"({"type":"suite","event":"started","test_count":2,"shuffle_seed":12345})"},
      {"test start", plain, test_started{&writes_file},
       R"({"type":"test","event":"started","name":"writes_file"})"},
      {"long-running warning", plain, test_long_running{&writes_file},
       R"({"type":"test","event":"timeout","name":"writes_file"})"},
      {"pass keeps its output to itself", plain,
       finished(record(adds, outcome::passed, "printed\n")),
       R"({"type":"test","name":"math::adds","event":"ok"})"},
      {"pass under --show-output", show_output,
       finished(record(adds, outcome::passed, "printed\n")),
       R"({"type":"test","name":"math::adds","event":"ok","stdout":"printed\n"})"},
      {"silent pass under --show-output", show_output, finished(record(adds, outcome::passed)),
       R"({"type":"test","name":"math::adds","event":"ok"})"},
      {"failure with its output", plain, finished(record(writes_file, outcome::failed, "boom\n")),
       R"({"type":"test","name":"writes_file","event":"failed","stdout":"boom\n"})"},
      {"failure with a harness note", plain,
       finished(record(writes_file, outcome::failed, "", "failed after reporting success")),
       R"({"type":"test","name":"writes_file","event":"failed",)"
       R"("message":"failed after reporting success"})"},
      {"timed failure", timed, finished(record(writes_file, outcome::failed, "boom\n", "", 250ms)),
       R"({"type":"test","name":"writes_file","event":"failed","stdout":"boom\n",)"
       R"("exec_time":0.25})"},
      {"timed pass keeps nanoseconds", timed,
       finished(record(adds, outcome::passed, "", "", 1s + 5ns)),
       R"({"type":"test","name":"math::adds","event":"ok","exec_time":1.000000005})"},
      {"time-limit failure", timed,
       finished(record(doc_example, outcome::time_limit_failed, "slow\n", "", 3s)),
       R"({"type":"test","name":"doc_example","event":"failed",)"
       R"("reason":"time limit exceeded","stdout":"slow\n","exec_time":3})"},
      {"ignored test has its message and no time", timed,
       finished(record(pending, outcome::ignored, "", "not yet")),
       R"({"type":"test","name":"pending","event":"ignored","message":"not yet"})"},
      {"run end without failures", plain, run_finished{2, 0, 1, 0, 3, 1500ms},
       R"({"type":"suite","event":"ok","passed":2,"failed":0,"ignored":1,"measured":0,)"
       R"("filtered_out":3,"exec_time":1.5})"},
      {"run end with a failure", plain, run_finished{0, 1, 0, 0, 0, {}},
       R"({"type":"suite","event":"failed","passed":0,"failed":1,"ignored":0,"measured":0,)"
       R"("filtered_out":0,"exec_time":0})"},
  };
  for (const json_case& c : cases) {
    // A new reporter per case keeps anything remembered from an earlier event, such as a count of
    // failures, out of this case's line.
    harness::impl::json_reporter reporter{.settings = harness::impl::settings_of(c.plan)};
    std::string out;
    harness::impl::handle(reporter, c.input, out);
    const std::vector<std::string> lines = lines_of(out);
    // The count comes before front(), which is undefined on an empty vector.
    harness::check_eq(lines.size(), 1, c.what);
    check_same_json(lines.front(), c.expected, c.what);
  }
}

HARNESS_TEST(json_strings_carry_any_bytes) {
  for (const hostile_case& c : hostile_cases()) {
    // The same bytes serve as name, output and message, so one case tests all three fields of the
    // finished line and the name of the start line.
    const test_descriptor named{.name = c.bytes};
    const run_plan plan{};
    harness::impl::json_reporter reporter{.settings = harness::impl::settings_of(plan)};
    std::string out;
    harness::impl::handle(reporter, test_started{&named}, out);
    harness::impl::handle(reporter, finished(record(named, outcome::failed, c.bytes, c.bytes)),
                          out);
    for (const std::string& line : lines_of(out)) {
      const checkers::json_value value = json_of(line);
      for (const char* key : {"name", "stdout", "message"}) {
        const checkers::json_value* field = value.find(key);
        const harness::context here(std::string(c.what) + ", field " + key + " of " + line);
        if (field == nullptr) {
          // Reached when the line lacks this key. The start line has no stdout or message, so
          // those are passed over, but a missing name makes this comparison fail, since key then
          // equals "name".
          harness::check_ne(std::string_view(key), "name", "every line names its test");
          continue;
        }
        harness::expect_eq(field->text, c.as_json);
      }
    }
  }
}

HARNESS_TEST(json_reports_a_crashed_test_as_failed) {
  const run_plan plan{};
  harness::impl::json_reporter reporter{.settings = harness::impl::settings_of(plan)};
  const std::string crash_message(harness::impl::crash_message);
  std::string out;
  // One crash event has to do the work of two: it reports the test and also closes the report,
  // because no run_finished will follow. The reporter must therefore supply the suite's counts
  // itself, here 0 passed and 1 failed.
  harness::impl::handle(reporter, test_crashed{.test = &writes_file, .output = "partial\n"}, out);
  // The crashed test's line, then the suite's, which ends the report.
  const std::string suite_line =
      R"({"type":"suite","event":"failed","passed":0,"failed":1,"ignored":0,"measured":0,)"
      R"("filtered_out":0,"exec_time":0})";
  harness::check(lines_of(out).size() == 2, "the crash adds two lines");
  check_same_json(lines_of(out)[0],
                  R"({"type":"test","name":"writes_file","event":"failed","stdout":"partial\n",)"
                  R"("message":")" +
                      crash_message + R"("})",
                  "crash after some output");
  check_same_json(lines_of(out)[1], suite_line, "the suite's end after a crash");

  out.clear();
  // The first reporter has already counted a failure and ended its report, so the next crash needs
  // one that has seen nothing.
  harness::impl::json_reporter fresh{.settings = harness::impl::settings_of(plan)};
  harness::impl::handle(fresh, test_crashed{.test = &adds}, out);
  check_same_json(lines_of(out)[0],
                  R"({"type":"test","name":"math::adds","event":"failed","message":")" +
                      crash_message + R"("})",
                  "crash before any output");

  // Output cut in the middle is one JSON string, the left-out line inside it.
  out.clear();
  harness::impl::json_reporter cut{.settings = harness::impl::settings_of(plan)};
  // The output is given as a beginning, the number of bytes left out, and an end in two pieces.
  // The beginning does not end its line, so a line feed is put before the left-out line; the
  // pieces "ta" and "il\n" are joined without a gap into "tail\n".
  harness::impl::handle(cut, test_crashed{.test = &adds, .output = {"head\"", 1234, "ta", "il\n"}},
                        out);
  check_same_json(lines_of(out)[0],
                  R"({"type":"test","name":"math::adds","event":"failed",)"
                  R"("stdout":"head\"\n[... 1234 bytes of output left out ...]\ntail\n",)"
                  R"("message":")" +
                      crash_message + R"("})",
                  "crash after output past the limit");
}

HARNESS_TEST(console_reports_cut_short_keep_earlier_failures_and_end_with_a_summary) {
  const run_plan plan{};  // one test thread: a test's line is begun when it starts
  const std::string crash_message(harness::impl::crash_message);
  // Both console formats must end with this same text. It counts pending as the 1 passed, adds and
  // the crashed writes_file as the 2 failed, and takes the 4 filtered out from the run_started
  // event. The crash message appears as a note after the output of the crashed test.
  const std::string sections =
      "\nfailures:\n\n---- math::adds stdout ----\nadds printed\n\n"
      "---- writes_file stdout ----\npartial\n[... 99 bytes of output left out ...]\nend\nnote: " +
      crash_message +
      "\n\nfailures:\n    math::adds\n    writes_file\n\ntest result: FAILED. 1 passed; 2 "
      "failed; 0 ignored; 0 measured; 4 filtered out; finished in 0.00s\n\n";
  // This output begins with a full line, so no extra line feed goes before the left-out line,
  // unlike the JSON case with an unfinished beginning.
  const test_crashed crash{.test = &writes_file, .output = {"partial\n", 99, "en", "d\n"}};

  harness::impl::pretty_reporter pretty{.settings = harness::impl::settings_of(plan)};
  harness::impl::terse_reporter terse{.settings = harness::impl::settings_of(plan)};
  std::string out;
  // The list stops after writes_file has started. That leaves the pretty reporter in the middle of
  // that test's line and both reporters with an earlier failure to remember, which is the state
  // the crash has to finish from.
  for (const event& e : std::vector<event>{
           run_started{.test_count = 4, .filtered_out = 4},
           test_started{&pending},
           finished(record(pending, outcome::passed, "", "")),
           test_started{&adds},
           finished(
               failed_record(adds, harness::impl::failure_kind::check, "no", "adds printed\n")),
           test_started{&writes_file},
       }) {
    harness::impl::handle(pretty, e, out);
    harness::impl::handle(terse, e, out);
  }
  // What the events wrote is dropped, so the comparison covers only the text added by the crash.
  // The reporters keep their own state, and the earlier failure must come from there.
  out.clear();
  harness::impl::handle(pretty, crash, out);
  harness::check_eq(out, "FAILED\n" + sections, "pretty: the open line ends, then the sections");
  out.clear();
  // The terse format has not named the running test yet, so its crash line must carry the name,
  // while the pretty format above only has to finish a line it already began.
  harness::impl::handle(terse, crash, out);
  harness::check_eq(out, "writes_file --- FAILED\n" + sections,
                    "terse: the test's line, then the sections");
}

HARNESS_TEST(json_listing_describes_each_test_then_counts_them) {
  const test_descriptor oddly_named{.name = "quote\"d\x01", .kind = test_kind::unit};
  const std::vector<const test_descriptor*> tests{&writes_file, &pending, &oddly_named};
  const std::vector<std::string> lines = lines_of(harness::impl::json_listing_text(tests));
  const std::vector<std::string_view> expected{
      R"({"type":"test","event":"discovered","name":"writes_file","kind":"integration",)"
      R"("ignore":false,"ignore_message":"","source_path":"crates/app/tests/logging_tests.cpp",)"
      R"("start_line":7,"start_col":4,"end_line":7,"end_col":15})",
      R"({"type":"test","event":"discovered","name":"pending","kind":"other","ignore":true,)"
      R"("ignore_message":"not yet","source_path":"crates\\app\\tests\\pending.cpp",)"
      R"("start_line":12,"start_col":13,"end_line":12,"end_col":20})",
      R"({"type":"test","event":"discovered","name":"quote\"d\u0001","kind":"unit",)"
      R"("ignore":false,"ignore_message":"","source_path":"",)"
      R"("start_line":0,"start_col":0,"end_line":0,"end_col":0})",
      R"({"type":"suite","event":"completed","tests":3,"benchmarks":0})",
  };
  // The sizes must agree before the loop, which uses an index into lines to read expected as well.
  // Three tests give four lines, the last one holding the counts.
  harness::check_eq(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    check_same_json(lines[i], expected[i], "listing line " + std::to_string(i + 1));
  }

  const std::vector<std::string> empty = lines_of(harness::impl::json_listing_text({}));
  harness::check(empty.size() == 1, "an empty listing is its counts line alone");
  check_same_json(empty.front(), R"({"type":"suite","event":"completed","tests":0,"benchmarks":0})",
                  "empty listing");
}

// ---- JUnit XML ----

/// The testsuite element of a JUnit document, after checking the parts around it.
const checkers::xml_element& only_suite(const checkers::xml_document& doc) {
  harness::check(doc.version == "1.0" && doc.encoding == "UTF-8",
                 "the document declares XML 1.0 in UTF-8");
  harness::check(doc.root.name == "testsuites" && doc.root.attributes.empty(),
                 "the root is a bare <testsuites>");
  // The size is tested first, so front() is not reached on an empty list.
  harness::check(doc.root.children.size() == 1 && doc.root.children.front().name == "testsuite",
                 "<testsuites> holds one <testsuite>");
  // The reference points into doc and is good only as long as doc lives.
  return doc.root.children.front();
}

HARNESS_TEST(junit_writes_the_whole_document_when_the_run_ends) {
  // The events cover a pass, a failed check, a time-limit failure and ignored tests with and
  // without a message. The long-running warning in between must leave no trace in the document.
  const std::vector<event> run{
      run_started{5, {}},
      test_started{&adds},
      finished(record(adds, outcome::passed, "quiet\n", "", 10ms)),
      test_started{&writes_file},
      test_long_running{&writes_file},
      finished(failed_record(writes_file, harness::impl::failure_kind::check, "boom",
                             "\nthread 'writes_file' failed\nboom\n", 20ms)),
      finished(record(doc_example, outcome::time_limit_failed, "", "", 2s)),
      finished(record(pending, outcome::ignored, "", "not yet")),
      finished(record(skipped_quietly, outcome::ignored)),
  };
  for (const bool show_output : {false, true}) {
    const run_plan plan{.show_output = show_output};
    harness::impl::junit_reporter reporter{.settings = harness::impl::settings_of(plan)};
    std::string out;
    for (const event& e : run) {
      harness::impl::handle(reporter, e, out);
      // The opening testsuite tag carries the totals as attributes, and these are not known until
      // the last event, so the reporter has to hold everything back until then.
      harness::check(out.empty(), "nothing is written before the run ends");
    }
    // The totals are 1 passed, 2 failed and 2 ignored, which must come out as tests=5, failures=2
    // and skipped=2. The time-limit failure is one of the two failures, and the 4 filtered-out
    // tests appear nowhere.
    harness::impl::handle(reporter, run_finished{1, 2, 2, 0, 4, 2500ms}, out);
    harness::check(out.starts_with("<?xml "), "the document starts with its declaration");

    const checkers::xml_document doc = xml_of(out);
    const checkers::xml_element& suite = only_suite(doc);
    // Only the passing test depends on show_output; a failed test shows its captured output either
    // way. The two empty streams at the end belong to the suite itself.
    const std::vector<std::string> expected_children{
        show_output ? "testcase(classname=test name=math::adds time=0.01)"
                      "{system-out()'quiet\n'{}}"
                    : "testcase(classname=test name=math::adds time=0.01){}",
        "testcase(classname=crates.app.tests.logging_tests name=writes_file time=0.02)"
        "{failure(message=boom type=check)'boom'{},"
        "system-out()'\nthread 'writes_file' failed\nboom\n'{}}",
        "testcase(classname=test name=doc_example time=2)"
        "{failure(message=time limit exceeded type=timeout)'time limit exceeded'{}}",
        "testcase(classname=crates.app.tests.pending name=pending time=0)"
        "{skipped(message=not yet){}}",
        "testcase(classname=test name=skipped_quietly time=0){skipped(){}}",
        "system-out(){}",
        "system-err(){}",
    };
    std::string expected_suite =
        "testsuite(name=test package=test id=0 errors=0 failures=2 tests=5 skipped=2 "
        "time=2.5){";
    for (const std::string& child : expected_children) {
      expected_suite += (&child == &expected_children.front() ? "" : ",") + child;
    }
    check_outline(suite, expected_suite + "}",
                  show_output ? "suite with --show-output" : "suite without --show-output");
  }
}

HARNESS_TEST(junit_stays_well_formed_for_any_bytes) {
  for (const hostile_case& c : hostile_cases()) {
    const test_descriptor named{.name = c.bytes};
    const run_plan plan{};
    harness::impl::junit_reporter reporter{.settings = harness::impl::settings_of(plan)};
    std::string out;
    // No failure message is set here, so the failure element must take its text from the record's
    // message, which holds the hostile bytes.
    harness::impl::handle(reporter, finished(record(named, outcome::failed, c.bytes, c.bytes, 1ms)),
                          out);
    harness::impl::handle(reporter, finished(record(named, outcome::ignored, "", c.bytes)), out);
    harness::impl::handle(reporter, run_finished{0, 1, 1, 0, 0, 1ms}, out);

    // Parsed here instead of through xml_of so that the failure names the case. The result stays
    // in a variable because suite, failed and ignored below all refer into it.
    const auto parsed = checkers::parse_xml(out);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
      harness::fail(std::string(c.what) + ": not well-formed XML (" + *error + ")");
    }
    const checkers::xml_element& suite = only_suite(std::get<checkers::xml_document>(parsed));
    const harness::context here(c.what);
    harness::check_eq(suite.children.size(), 4, "two test cases and the suite's two streams");
    const checkers::xml_element& failed = suite.children[0];
    const checkers::xml_element& ignored = suite.children[1];
    // Takes a pointer because attribute() gives null for an attribute that is absent; that is
    // checked before the value is read.
    const auto reads_back = [&](const std::string* value, std::string_view where) {
      harness::check(value != nullptr, std::string(where) + " is missing");
      harness::expect_eq(*value, c.as_xml, where);
    };
    reads_back(failed.attribute("name"), "the test case's name");
    harness::check(failed.children.size() == 2, "a failure and its output");
    // The attribute holds the message's first line, the element's text all of it.
    const std::string first_line = c.as_xml.substr(0, c.as_xml.find('\n'));
    const std::string* attribute = failed.children[0].attribute("message");
    // A null attribute is one of the ways this check can fail, so the message handles it before
    // reading the string.
    harness::check(attribute != nullptr && *attribute == first_line, [&] {
      return std::string(c.what) + ": the failure message reads back as " +
             (attribute == nullptr ? "nothing" : "[" + *attribute + "]");
    });
    reads_back(&failed.children[0].text, "the failure's text");
    reads_back(&failed.children[1].text, "the captured output");
    harness::check(ignored.children.size() == 1, "a skipped element");
    reads_back(ignored.children[0].attribute("message"), "the ignore message");
  }
}

HARNESS_TEST(junit_crash_finishes_the_document_with_the_crashed_test) {
  const run_plan plan{};
  harness::impl::junit_reporter reporter{.settings = harness::impl::settings_of(plan)};
  std::string out;
  harness::impl::handle(reporter, run_started{3, {}}, out);
  harness::impl::handle(reporter, finished(record(adds, outcome::passed, "", "", 10ms)), out);
  harness::impl::handle(reporter, test_started{&writes_file}, out);
  harness::check(out.empty(), "nothing is written before the crash");

  const std::string crash_message(harness::impl::crash_message);
  harness::impl::handle(reporter,
                        test_crashed{.test = &writes_file, .output = "partial ]]> \x01\n"}, out);
  // The plan announced 3 tests, but the document counts the 2 that finished or crashed. The crash
  // is a failure of type crash, not an error, and with no end event to give a duration the times
  // of suite and crashed test are 0. The temporary document lives until the whole call is done,
  // which keeps the reference from only_suite valid.
  check_outline(only_suite(xml_of(out)),
                "testsuite(name=test package=test id=0 errors=0 failures=1 tests=2 skipped=0 "
                "time=0){"
                "testcase(classname=test name=math::adds time=0.01){},"
                "testcase(classname=crates.app.tests.logging_tests name=writes_file time=0)"
                "{failure(message=" +
                    crash_message + " type=crash)'" + crash_message +
                    "'{},system-out()'partial ]]> \uFFFD\n'{}},"
                    "system-out(){},system-err(){}}",
                "document completed after a crash");
}

HARNESS_TEST(junit_failures_carry_their_first_line_their_kind_and_their_whole_message) {
  using harness::impl::failure_kind;
  // The cases walk down a chain of fallbacks: the record's own failure message, then the note,
  // then the word "failed". The type attribute follows the failure kind in each of them, whichever
  // text was used.
  const struct {
    std::string_view what;
    test_record input;
    std::string_view expected;  // the outline of the <failure> element
  } cases[] = {
      {"a check's one-line message", failed_record(adds, failure_kind::check, "expected 4, got 5"),
       "failure(message=expected 4, got 5 type=check)'expected 4, got 5'{}"},
      {"a message of several lines: the first line in the attribute, all of it as text",
       failed_record(adds, failure_kind::check, "values differ\n  left: 1\n right: 2"),
       "failure(message=values differ type=check)'values differ\n  left: 1\n right: 2'{}"},
      {"an exception",
       failed_record(adds, failure_kind::exception,
                     "uncaught exception of type std::runtime_error: disk on fire"),
       "failure(message=uncaught exception of type std::runtime_error: disk on fire "
       "type=exception)'uncaught exception of type std::runtime_error: disk on fire'{}"},
      {"the harness's own verdict",
       failed_record(adds, failure_kind::note, "test did not fail as expected", "", {},
                     "test did not fail as expected"),
       "failure(message=test did not fail as expected type=note)"
       "'test did not fail as expected'{}"},
      {"a failure without a message of its own falls back to the note",
       failed_record(adds, failure_kind::check, "", "", {}, "a helper thread failed"),
       "failure(message=a helper thread failed type=check)'a helper thread failed'{}"},
      {"and to a plain word without either", failed_record(adds, failure_kind::check, ""),
       "failure(message=failed type=check)'failed'{}"},
  };
  for (const auto& c : cases) {
    const run_plan plan{};
    harness::impl::junit_reporter reporter{.settings = harness::impl::settings_of(plan)};
    std::string out;
    harness::impl::handle(reporter, finished(c.input), out);
    harness::impl::handle(reporter, run_finished{0, 1, 0, 0, 0, 1ms}, out);
    // Kept in a variable because test_case refers into it; a temporary would be gone by the next
    // statement.
    const checkers::xml_document document = xml_of(out);
    const checkers::xml_element& test_case = only_suite(document).children.front();
    harness::check(!test_case.children.empty(),
                   [&] { return std::string(c.what) + ": no children"; });
    // The failure has to be the first child, and it alone is compared, so these cases say nothing
    // about captured output.
    check_outline(test_case.children.front(), c.expected, c.what);
  }
}

HARNESS_TEST(junit_class_names_follow_the_declaring_file) {
  // Slashes and backslashes both become dots. A leading slash and the parts "." and ".." are
  // dropped, not resolved: "./tests/../tests/x.cpp" gives tests.tests.x. The extension goes from
  // the file name alone, so "tests.d" keeps its dot, and ".hidden" counts as a name, which leaves
  // two dots in a row. An empty path gives "test".
  const struct {
    std::string_view source_file;
    std::string_view expected;
  } cases[] = {
      {"crates/app/tests/logging_tests.cpp", "crates.app.tests.logging_tests"},
      {"crates\\app\\tests\\logging_tests.cpp", "crates.app.tests.logging_tests"},
      {"logging_tests.cpp", "logging_tests"},
      {"/home/me/project/tests/a_test.cc", "home.me.project.tests.a_test"},
      {"./tests/../tests/x.cpp", "tests.tests.x"},
      {"C:\\work\\t.cpp", "C:.work.t"},
      {"tests.d/no_extension", "tests.d.no_extension"},
      {"tests/.hidden", "tests..hidden"},
      {"", "test"},
  };
  for (const auto& c : cases) {
    const std::string actual = harness::impl::junit_class_name(c.source_file);
    harness::check(actual == c.expected, [&] {
      return std::string(c.source_file) + " gives " + actual + ", wanted " +
             std::string(c.expected);
    });
  }
}

// ---- the log file ----

std::string utf8(const std::filesystem::path& path) {
  // In C++20 u8string() returns char8_t characters, which do not convert to std::string, so the
  // bytes are copied one by one. path.string() would use the system's own narrow encoding on
  // Windows.
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Binary mode keeps line endings as they are on disk, and the stream buffer iterators skip no
// white space. A file that cannot be opened reads as an empty string. The file is opened afresh on
// each call, so a caller sees what has reached it so far.
std::string file_contents(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

HARNESS_TEST(logfile_gets_one_outcome_line_per_finished_test_on_disk_at_once) {
  struct logfile_case {
    event input;
    // What this event must add to the file; empty for events that write nothing, such as starts
    // and the end of the run.
    std::string_view line;
  };
  const std::string crash_message(harness::impl::crash_message);
  // A note goes between the outcome and the test's name, after a colon, so the name is the last
  // thing on the line. A time-limit failure has no wording of its own and is logged as "failed".
  const std::vector<logfile_case> cases{
      {run_started{6, {}}, ""},
      {test_started{&adds}, ""},
      {finished(record(adds, outcome::passed, "printed\n")), "ok math::adds\n"},
      {finished(record(writes_file, outcome::failed, "boom\n")), "failed writes_file\n"},
      {finished(record(writes_file, outcome::failed, "", "failed after reporting success")),
       "failed: failed after reporting success writes_file\n"},
      {finished(record(doc_example, outcome::time_limit_failed)), "failed doc_example\n"},
      {finished(record(pending, outcome::ignored, "", "not yet")), "ignored: not yet pending\n"},
      {finished(record(skipped_quietly, outcome::ignored)), "ignored skipped_quietly\n"},
      {run_finished{1, 3, 2, 0, 0, 1s}, ""},
  };
  // Declared before the fan-out so that it is destroyed after it: the log file is closed by the
  // time the directory goes away.
  const tests_support::scratch_directory scratch{"harness_report_tests"};
  const std::filesystem::path path = scratch.path / "run.log";
  // Leaves old text behind to show that creating the log empties an existing file. The stream is a
  // temporary, closed at the end of this statement, so the text is on disk before the file is
  // created again.
  std::ofstream(path, std::ios::binary) << "left over from an earlier run\n";

  auto created = harness::impl::platform::create_file(utf8(path));
  if (!created) {
    harness::fail("creating the log file failed: " + created.error().message);
  }
  std::vector<harness::impl::channel> channels;
  // The channel takes over the open file, and file_closer closes it along with the channel, so the
  // test does not close it by hand.
  channels.push_back(harness::impl::channel{.format = harness::impl::logfile_reporter{},
                                            .file = {*created, harness::impl::file_closer{}},
                                            .path = utf8(path)});
  harness::impl::fan_out out(std::move(channels));
  std::string expected;
  for (const logfile_case& c : cases) {
    harness::check(out.deliver(c.input), "delivering to a file never stops the run");
    // The expected text grows with the events and is compared with the whole file, so a line that
    // came late, twice or over an earlier one is noticed at the event that caused it.
    expected += c.line;
    // Read while the file is still open: each line must already be on disk.
    harness::check_eq(file_contents(path), expected, "the log file");
  }
  // A crash still gets its line.
  out.deliver_crash(test_crashed{.test = &writes_file, .output = "partial"});
  expected += "failed: " + crash_message + " writes_file\n";
  harness::check_eq(file_contents(path), expected, "the log file after a crash");
  harness::check(!out.failed(), "every line reached the file");
}

HARNESS_TEST(cutting_a_run_short_allocates_nothing_and_finishes_every_file) {
  using harness::impl::channel;
  // Both options are on so that the finishing step has the most to write: the output of the passed
  // test and the times as well.
  const run_plan plan{.show_output = true, .report_time = true};
  const harness::impl::report_settings settings = harness::impl::settings_of(plan);
  // The second case has no test in its crash event. The failure must still be put on writes_file,
  // the test that had started and not finished, with the given cause in place of the general crash
  // message.
  const struct {
    std::string_view what;
    test_crashed crashed;
    std::string blamed_line;  // the log file's last line
  } cases[] = {
      {"a test crashed after output past its limit",
       test_crashed{.test = &writes_file, .output = {"partial\n", 4096, "ta", "il\n"}},
       "failed: " + std::string(harness::impl::crash_message) + " writes_file"},
      {"a thread of no test ended the process",
       test_crashed{.test = nullptr, .output = {}, .cause = "ended elsewhere"},
       "failed: ended elsewhere writes_file"},
  };
  for (const auto& c : cases) {
    const harness::context here(c.what);
    const tests_support::scratch_directory scratch{"harness_report_tests"};
    // The order matters: the position here becomes the file's number, and the checks below read
    // paths[0] as pretty, [2] as JSON, [3] as JUnit and [4] as the log.
    const std::vector<harness::impl::reporter> formats{
        harness::impl::pretty_reporter{.settings = settings},
        harness::impl::terse_reporter{.settings = settings},
        harness::impl::json_reporter{.settings = settings},
        harness::impl::junit_reporter{.settings = settings},
        harness::impl::logfile_reporter{},
    };
    std::vector<channel> channels;
    std::vector<std::filesystem::path> paths;
    for (const harness::impl::reporter& format : formats) {
      // The size is read before the new path is added, so the files are report0 to report4.
      paths.push_back(scratch.path / ("report" + std::to_string(paths.size())));
      auto created = harness::impl::platform::create_file(utf8(paths.back()));
      harness::check(created.has_value(), "creating a report file");
      channels.push_back(channel{.format = format,
                                 .file = {*created, harness::impl::file_closer{}},
                                 .path = utf8(paths.back())});
    }
    harness::impl::fan_out out(std::move(channels));
    // All buffers the reporters need must have been set up by the end of these events. The last
    // one leaves writes_file running, with one failure and one pass behind it.
    for (const event& e : std::vector<event>{
             run_started{.test_count = 3, .filtered_out = 1},
             test_started{&adds},
             finished(
                 failed_record(adds, harness::impl::failure_kind::check, "no", "adds said\n", 5ms)),
             test_started{&pending},
             finished(record(pending, outcome::passed, "pending said\n", "", 1ms)),
             test_started{&writes_file},
         }) {
      harness::check(out.deliver(e), "delivering to files");
    }

    // The flag goes up after the last step that may allocate and comes down before the checks,
    // which build strings of their own. Only the call between is measured.
    counting_allocations = true;
    allocations_counted = 0;
    out.deliver_crash(c.crashed);
    counting_allocations = false;
#if !defined(REPORT_TESTS_UNDER_TSAN)
    harness::check_eq(allocations_counted, 0, "allocations while the run was cut short");
#endif

    const std::string pretty = file_contents(paths[0]);
    // The failed list must hold the earlier failure and then the crashed test, and the summary
    // must count pending as the single pass.
    harness::check(
        pretty.find("test writes_file ... FAILED\n") != std::string::npos &&
            pretty.find("\nfailures:\n    math::adds\n    writes_file\n") != std::string::npos &&
            pretty.find("test result: FAILED. 1 passed; 2 failed;") != std::string::npos,
        "the console report ends with both failures: " + pretty);
    const std::vector<std::string> json_lines = lines_of(file_contents(paths[2]));
    // The suite's line has to be the last one, which shows that the JSON report was closed and not
    // just given a line for the crashed test.
    const checkers::json_value suite = json_of(json_lines.back());
    const checkers::json_value* failures = suite.find("failed");
    harness::check(failures != nullptr && failures->number == 2,
                   "the JSON suite line counts two failures: " + json_lines.back());
    const checkers::xml_document junit = xml_of(file_contents(paths[3]));
    const std::string* tests = only_suite(junit).attribute("tests");
    // Three tests: adds and pending finished, and writes_file was cut short.
    harness::check(tests != nullptr && *tests == "3", "the JUnit document counts three tests");
    const std::vector<std::string> log_lines = lines_of(file_contents(paths[4]));
    harness::check_eq(log_lines.back(), c.blamed_line, "the log file's last line");
    harness::check(!out.failed(), "every file was written");
  }
}

HARNESS_TEST(json_objects_are_written_field_by_field_with_strings_escaped) {
  using harness::impl::json_object;
  const struct {
    std::string_view what;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*write)(json_object&);
    std::string_view expected;
  } cases[] = {
      {"no fields", [](json_object&) {}, "{}"},
      {"strings are escaped, fields are separated",
       [](json_object& o) { o.string("a", "say \"hi\"\n").string("b", "\x01\xff"); },
       R"({"a":"say \"hi\"\n","b":"\u0001)"
       "\xef\xbf\xbd"
       R"("})"},
      {"numbers, seconds and booleans",
       [](json_object& o) {
         // The first number is the largest 64-bit unsigned value. It must come out digit for
         // digit, which it would not after a detour through double.
         o.number("n", 18446744073709551615u).seconds("s", 1s + 50ms).boolean("t", true);
         o.boolean("f", false).seconds("zero", 0ns);
       },
       R"({"n":18446744073709551615,"s":1.05,"t":true,"f":false,"zero":0})"},
      {"a string in pieces is one string, the left-out line inside",
       [](json_object& o) {
         // The beginning ends without a line feed, so one is added before the left-out line. The
         // last two pieces join to a tab followed by "bc", and the escapes apply inside each
         // piece.
         o.string_pieces("out", {"a\"", 7, "\tb", "c"});
       },
       R"({"out":"a\"\n[... 7 bytes of output left out ...]\n\tbc"})"},
      {"arrays of objects",
       [](json_object& o) {
         const std::vector<int> none;
         const std::vector<int> two{1, 2};
         // Called with an item and the object to fill for it. The lambda adds fields but does not
         // end the entry; that is left to objects(). An empty list must still give [] and leave
         // the commas around it right.
         const auto write = [](int item, json_object& entry) {
           entry.number("i", static_cast<std::uint64_t>(item));
         };
         o.objects("none", none, write).objects("two", two, write).number("after", 3);
       },
       R"({"none":[],"two":[{"i":1},{"i":2}],"after":3})"},
  };
  for (const auto& c : cases) {
    std::string text;
    json_object object(harness::impl::text::string_sink(text));
    c.write(object);
    // The closing brace comes from end(), so the text is not complete JSON before this call.
    object.end();
    harness::check_eq(text, c.expected, c.what);
  }
}

HARNESS_TEST(console_seconds_are_rounded_half_up_to_the_places_shown) {
  // At 2 places the unit is 10,000,000ns and half of it 5,000,000ns, so 4,999,999ns gives 0.00 and
  // 5,000,000ns gives 0.01. Rounding carries into the whole seconds: 1.995s becomes 2.00, and
  // 59.9995s at 3 places becomes 60.000. With 0 places the point is dropped as well, and a
  // negative duration is shown as zero.
  const struct {
    std::chrono::nanoseconds duration;
    int decimals;
    std::string_view expected;
  } cases[] = {
      {0ns, 2, "0.00"},
      {4'999'999ns, 2, "0.00"},
      {5'000'000ns, 2, "0.01"},
      {1'994'999'999ns, 2, "1.99"},
      {1'995'000'000ns, 2, "2.00"},
      {-1s, 2, "0.00"},
      {1'234'567ns, 3, "0.001"},
      {1'500'000ns, 3, "0.002"},
      {59'999'500'000ns, 3, "60.000"},
      {3600s + 250ms, 3, "3600.250"},
      {2'500'000'000ns, 0, "3"},
      {1ns, 9, "0.000000001"},
  };
  for (const auto& c : cases) {
    // Declared outside the call because the returned view may point into it and is read until the
    // end of the loop body.
    harness::impl::text::number_buffer buffer;
    const std::string_view actual =
        harness::impl::text::seconds_text(buffer, c.duration, c.decimals);
    harness::check(actual == c.expected, [&] {
      return std::to_string(c.duration.count()) + "ns to " + std::to_string(c.decimals) +
             " places gives " + std::string(actual) + ", wanted " + std::string(c.expected);
    });
  }
}

HARNESS_TEST(a_file_that_cannot_be_created_gives_an_error_value) {
  const tests_support::scratch_directory scratch{"harness_report_tests"};
  // Two ways for creation to fail: the parent directory does not exist, or the path names a
  // directory. Neither depends on file permissions, so the outcome is the same for a privileged
  // user.
  const std::vector<std::filesystem::path> unopenable{
      scratch.path / "missing" / "run.log",
      scratch.path,  // a directory
  };
  for (const std::filesystem::path& path : unopenable) {
    const auto created = harness::impl::platform::create_file(utf8(path));
    const harness::context here("creating " + utf8(path));
    // Has to hold before error() is read, as there is no error to look at after a success.
    harness::check(!created, "the file was created");
    harness::check(created.error().kind == harness::impl::error_kind::plain, "a plain error");
    harness::check(created.error().os_code.has_value(), "the error has the system's code");
    harness::check_ne(*created.error().os_code, 0, "the error's code");
    harness::check_ne(created.error().message, "", "the error's message");
  }
}

// ---- the readers the checks above rely on ----

HARNESS_TEST(json_reader_accepts_json_and_rejects_everything_else) {
  const checkers::json_value value = json_of(
      R"( {"list":[1,-2.5e3,true,false,null,{}],"text":"\u00e9\ud83d\ude00\/\n\"","n":0} )");
  const harness::context here("read " + checkers::to_json(value));
  harness::check(value.find("list") != nullptr, "the list is read");
  harness::check_eq(value.find("list")->items.size(), 6);
  harness::check_eq(value.find("list")->items[1].number, -2500);
  harness::check_eq(value.find("text")->text, "\u00e9\U0001F600/\n\"");

  const std::vector<std::string> rejected{
      "",
      R"({"a":1,})",
      R"({"a":1,"a":2})",
      "\"raw\ttab\"",
      R"("\x")",
      R"("\ud800")",
      R"("\ud800\u0041")",
      R"("\udc00")",
      "\"\xff\"",
      "\"\xed\xa0\x80\"",
      "\"\xc0\xaf\"",
      "01",
      "1.",
      "-",
      "1e",
      R"({"a":1} x)",
      R"("unterminated)",
      "[1 2]",
      "tru",
      "{a:1}",
  };
  for (const std::string& text : rejected) {
    // Calls the parser directly, since json_of would fail the test on exactly the error that is
    // wanted here.
    harness::expect(std::holds_alternative<std::string>(checkers::parse_json(text)),
                    "accepted " + harness::quoted(text));
  }
}

HARNESS_TEST(xml_reader_accepts_well_formed_documents_only) {
  // Line breaks follow the rules of XML. In an attribute a literal line feed becomes a space, so b
  // reads "q r", while &#10; and &#9; in a stay a line feed and a tab. In text a literal \r\n
  // becomes one line feed, but &#13; stays a carriage return.
  const checkers::xml_document doc = xml_of(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note -->\n"
      "<r a=\"x&#10;y&#9;z\" b='q\nr'>t&lt;&#x1F600;&#13;<![CDATA[<raw>]]><c/>\r\n</r>\n");
  harness::check(doc.version == "1.0" && doc.encoding == "UTF-8", "the declaration is read");
  // The element's text is a single string: the line feed after the child c is appended to what
  // came before it, and the picture lists the child after all of the text.
  check_outline(doc.root, "r(a=x\ny\tz b=q r)'t<\U0001F600\r<raw>\n'{c(){}}", "the document");

  // Several of these guard what the reports depend on: characters XML forbids are refused both as
  // raw bytes and as references such as &#1;, and "]]>" is refused in plain text. Others cover
  // structure: a second root, a repeated attribute, attributes with no space between them, and a
  // declaration without a version.
  const std::vector<std::string> rejected{
      "",
      "<a><b></a></b>",
      "<a>x & y</a>",
      "<a b=\"<\"/>",
      "<a>\x01</a>",
      "<a>&#1;</a>",
      "<a>&#xFFFE;</a>",
      "<a>\xef\xbf\xbe</a>",
      "<a>\xff</a>",
      "<a>]]></a>",
      "<a/><b/>",
      "<a b=c/>",
      "<a b=\"1\" b=\"2\"/>",
      "<a b=\"1\"c=\"2\"/>",
      "<a>&nbsp;</a>",
      "<a>",
      "<a><!-- x -- y --></a>",
      "text<a/>",
      "<?xml encoding=\"UTF-8\"?><a/>",
  };
  for (const std::string& text : rejected) {
    harness::expect(std::holds_alternative<std::string>(checkers::parse_xml(text)),
                    "accepted " + harness::quoted(text));
  }
}

}  // namespace

// Placed after the unnamed namespace has closed, because a program's main function has to be at
// global scope.
HARNESS_MAIN()
