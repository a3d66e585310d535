// The harness's command line, number parsing and usage text, in process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "cli/number.hpp"
#include "cli/parse.hpp"
#include "cli/usage.hpp"
#include "harness/harness.hpp"

namespace {

using harness::impl::colour_mode;
using harness::impl::ignored_tests;
using harness::impl::number_error;
using harness::impl::option_gates;
using harness::impl::options;
using harness::impl::report_format;

// As the run plan sets the gates: without HARNESS_BOOTSTRAP, with it (a development build).
const option_gates no_variables{};
// This alone does not open the gated options: the command line must also carry -Z
// unstable-options, as the rejected cases that use this constant show.
const option_gates bootstrap{.development_build = true};

// The separator goes in front of each part but the first. The first is told by its address and not
// by its text, so a later part with equal text still gets its separator. An empty list gives an
// empty string, and front() is then never reached.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (&part != &parts.front()) {
      text += separator;
    }
    text += part;
  }
  return text;
}

// Arguments are quoted one by one before joining, so the boundaries stay visible: {"-Z", ""} shows
// its empty second argument, which a plain join would lose.
std::string command_line(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  for (const std::string& arg : args) {
    shown.push_back(harness::quoted(arg));
  }
  return "[" + join(shown, " ") + "]";
}

// Strings are quoted so that an empty value differs from an absent one: --logfile= gives a quoted
// empty string, while no --logfile at all gives the bare word none.
template <class T>
std::string optional_text(const std::optional<T>& value) {
  if (!value) {
    return "none";
  }
  if constexpr (std::is_same_v<T, std::string>) {
    return harness::quoted(*value);
  } else {
    // The widest unsigned type keeps a seed of 18446744073709551615 intact; a signed type would
    // print it as a negative number.
    return std::to_string(static_cast<unsigned long long>(*value));
  }
}

// Every field, so that a case shows all differences at once.
std::string render(const options& o) {
  // The cases compare this text and not the structs, so a field added to options must be appended
  // here too, or a wrong value in it would go unnoticed.
  std::string text = "filters=[" + join(o.filters, ",") + "] skip=[" + join(o.skip, ",") + "]";
  text += " exact=" + std::to_string(o.exact);
  text += " ignored=" + std::to_string(static_cast<int>(o.ignored));
  text += " bench=" + std::to_string(o.bench) + " test=" + std::to_string(o.test);
  text += " list=" + std::to_string(o.list) + " help=" + std::to_string(o.help);
  text += " logfile=" + optional_text(o.logfile);
  text += " no_capture=" + std::to_string(o.no_capture);
  text += " test_threads=" + optional_text(o.test_threads);
  text += " quiet=" + std::to_string(o.quiet);
  // An absent format has a text of its own, so a --format pretty that was given is told from no
  // --format at all; the parser must keep that difference.
  text += " format=" + (o.format ? std::to_string(static_cast<int>(*o.format)) : "none");
  text += " color=" + std::to_string(static_cast<int>(o.colour));
  text += " show_output=" + std::to_string(o.show_output);
  text += " unstable=" + std::to_string(o.unstable_options);
  text += " in_process=" + std::to_string(o.force_run_in_process);
  text += " isolate=" + std::to_string(o.isolate);
  text += " exclude_should_fail=" + std::to_string(o.exclude_should_fail);
  text += " fail_fast=" + std::to_string(o.fail_fast);
  text += " report_time=" + std::to_string(o.report_time);
  text += " ensure_time=" + std::to_string(o.ensure_time);
  text += " shuffle=" + std::to_string(o.shuffle);
  text += " shuffle_seed=" + optional_text(o.shuffle_seed);
  return text;
}

// An error of another kind gets a different prefix, so it can't match the "error: " that the
// rejected cases expect. Each of those cases thereby checks the kind of the error as well as its
// message.
std::string render(const harness::impl::result<options>& parsed) {
  if (!parsed) {
    return (parsed.error().kind == harness::impl::error_kind::plain ? "error: " : "(not plain) ") +
           parsed.error().message;
  }
  return render(*parsed);
}

// The expected options name just the fields that the arguments change. The others keep their
// defaults, and since render prints them too, a case also fails when parsing touches a field it
// should have left alone.
struct accepted_case {
  std::vector<std::string> args;
  option_gates env;
  options expected;
};

// The message is stored without the "error: " prefix, which the test adds when it compares.
struct rejected_case {
  std::vector<std::string> args;
  option_gates env;
  std::string message;
};

}  // namespace

// Each row is parsed under its own gates and compared as rendered text. The rows cover both ways
// of giving a value (--skip a and --skip=b), filters mixed with flags, and options that imply
// others: --shuffle-seed=+18446744073709551615 must set shuffle as well as the seed, which is the
// largest 64-bit value.
HARNESS_TEST(accepted_command_lines_give_the_expected_options) {
  const std::string full_name = "rotation_triggers_when_active_log_reaches_max_bytes";
  const std::vector<accepted_case> cases = {
      {{}, no_variables, {}},
      {{"rotation", "creates"}, no_variables, {.filters = {"rotation", "creates"}}},
      {{"rot", "-q", "cre", "--list"},
       no_variables,
       {.filters = {"rot", "cre"}, .list = true, .quiet = true}},
      {{"--exact", full_name, "--skip", "a", "--skip=b"},
       no_variables,
       {.filters = {full_name}, .skip = {"a", "b"}, .exact = true}},
      {{"--include-ignored"}, no_variables, {.ignored = ignored_tests::include}},
      {{"--ignored"}, no_variables, {.ignored = ignored_tests::only}},
      {{"--bench", "--test"}, no_variables, {.bench = true, .test = true}},
      {{"--logfile", "out.log"}, no_variables, {.logfile = "out.log"}},
      {{"--logfile="}, no_variables, {.logfile = ""}},
      {{"--no-capture"}, no_variables, {.no_capture = true}},
      {{"--nocapture"}, no_variables, {.no_capture = true}},
      // The hidden spelling is an option of its own, so giving both is not a repetition.
      {{"--nocapture", "--no-capture"}, no_variables, {.no_capture = true}},
      {{"--test-threads", "+4"}, no_variables, {.test_threads = 4}},
      {{"--test-threads=1"}, no_variables, {.test_threads = 1}},
      {{"--test-threads", "007"}, no_variables, {.test_threads = 7}},
      {{"--quiet"}, no_variables, {.quiet = true}},
      {{"--format", "terse"}, no_variables, {.format = report_format::terse}},
      {{"--format=pretty", "-q"}, no_variables, {.quiet = true, .format = report_format::pretty}},
      {{"--color", "never"}, no_variables, {.colour = colour_mode::never}},
      {{"--color=always"}, no_variables, {.colour = colour_mode::always}},
      {{"--color", "auto"}, no_variables, {.colour = colour_mode::automatic}},
      {{"--show-output"}, no_variables, {.show_output = true}},
      // After "--" everything is a filter; a lone "-" is one anyway.
      {{"--", "--list", "-q", "--frobnicate"},
       no_variables,
       {.filters = {"--list", "-q", "--frobnicate"}}},
      {{"-"}, no_variables, {.filters = {"-"}}},
      // A value is taken from the next argument whatever it looks like.
      {{"--skip", "--list"}, no_variables, {.skip = {"--list"}}},
      // Help stops before any value is judged.
      {{"-h"}, no_variables, {.help = true}},
      {{"rotation", "--help", "--color=blue", "--fail-fast"}, no_variables, {.help = true}},
      {{"-Z", "unstable-options"}, bootstrap, {.unstable_options = true}},
      {{"-Zunstable-options", "--format", "json", "--fail-fast", "--shuffle"},
       bootstrap,
       {.format = report_format::json,
        .unstable_options = true,
        .fail_fast = true,
        .shuffle = true}},
      // Gated options may come before the -Z that allows them; grouped flags end in a -Z that
      // takes the next argument.
      {{"--format=junit", "--report-time", "--ensure-time", "--force-run-in-process",
        "--exclude-should-fail", "-qZ", "unstable-options"},
       bootstrap,
       {.quiet = true,
        .format = report_format::junit,
        .unstable_options = true,
        .force_run_in_process = true,
        .exclude_should_fail = true,
        .report_time = true,
        .ensure_time = true}},
      // A seed alone asks for shuffling.
      {{"-Z", "unstable-options", "--shuffle-seed=+18446744073709551615"},
       bootstrap,
       {.unstable_options = true, .shuffle = true, .shuffle_seed = 18446744073709551615U}},
      {{"-Z", "unstable-options", "--shuffle", "--shuffle-seed", "0"},
       bootstrap,
       {.unstable_options = true, .shuffle = true, .shuffle_seed = 0}},
      // Both are kept as given; the plan decides that forcing the tests in process wins.
      {{"--isolate", "-Zunstable-options", "--force-run-in-process"},
       bootstrap,
       {.unstable_options = true, .force_run_in_process = true, .isolate = true}},
  };
  for (const accepted_case& c : cases) {
    // The object is named so that it lives to the end of the iteration and spans the comparison
    // below; an unnamed temporary would be destroyed at the end of this statement.
    const harness::context here(command_line(c.args));
    harness::expect_eq(render(harness::impl::parse_command_line(c.args, c.env)),
                       render(c.expected));
  }
}

// The messages are compared to the letter, so rewording one in the parser means changing it here.
// Where a command line breaks several rules, the row also fixes which one is reported:
// {"--format", "xml", "--color", "blue"} has two bad values, and the answer is about --color
// although --format was written first.
HARNESS_TEST(rejected_command_lines_give_their_exact_message) {
  // Rows that differ in one thing show which check comes first. "-Z other" is an unknown value
  // under bootstrap, but without it the development build message wins, so the gate is looked at
  // before the value. "--format JSON" is an unknown format and not a gated one, because names are
  // matched with their case. 18446744073709551616 is 2 to the power of 64, one more than fits.
  const std::vector<rejected_case> cases = {
      // The parser's own messages name the option as written, without dashes.
      {{"--frobnicate"}, no_variables, "Unrecognized option: 'frobnicate'"},
      {{"--frob=1"}, no_variables, "Unrecognized option: 'frob'"},
      {{"-x"}, no_variables, "Unrecognized option: 'x'"},
      {{"-qx"}, no_variables, "Unrecognized option: 'x'"},
      {{"-\xc3\xa9"}, no_variables, "Unrecognized option: '\xc3\xa9'"},
      {{"--Z", "unstable-options"}, bootstrap, "Unrecognized option: 'Z'"},
      {{"--test-threads"}, no_variables, "Argument to option 'test-threads' missing"},
      {{"rotation", "--skip"}, no_variables, "Argument to option 'skip' missing"},
      {{"-Z"}, bootstrap, "Argument to option 'Z' missing"},
      {{"--list", "--list"}, no_variables, "Option 'list' given more than once"},
      {{"-q", "--quiet"}, no_variables, "Option 'quiet' given more than once"},
      {{"-qq"}, no_variables, "Option 'q' given more than once"},
      {{"--color=never", "--color", "never"}, no_variables, "Option 'color' given more than once"},
      {{"--nocapture", "--nocapture"}, no_variables, "Option 'nocapture' given more than once"},
      {{"--list=yes"}, no_variables, "Option 'list' does not take an argument"},
      {{"--help="}, no_variables, "Option 'help' does not take an argument"},

      {{"--test-threads", "0"}, no_variables, "argument for --test-threads must not be 0"},
      {{"--test-threads", "+0"}, no_variables, "argument for --test-threads must not be 0"},
      {{"--test-threads", "x"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads", "-1"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
      {{"--test-threads="},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty "
       "string)"},
      {{"--test-threads", "18446744073709551616"},
       no_variables,
       "argument for --test-threads must be a number > 0 (error: number too large to fit in "
       "target type)"},
      {{"--color", "blue"},
       no_variables,
       "argument for --color must be auto, always, or never (was blue)"},
      {{"--color="}, no_variables, "argument for --color must be auto, always, or never (was )"},
      {{"--format", "xml"},
       no_variables,
       "argument for --format must be pretty, terse, json or junit (was xml)"},
      {{"--format", "JSON"},
       bootstrap,
       "argument for --format must be pretty, terse, json or junit (was JSON)"},
      {{"--format", "json"},
       no_variables,
       "the \"json\" format is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"--format=junit"},
       bootstrap,
       "the \"junit\" format is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"--include-ignored", "--ignored"},
       no_variables,
       "the options --include-ignored and --ignored are mutually exclusive"},

      {{"-Z", "unstable-options"},
       no_variables,
       "the option `Z` is only accepted by development builds of the harness"},
      {{"-Z", "other"}, bootstrap, "Unrecognized option to `Z`"},
      {{"-Z", ""}, bootstrap, "Unrecognized option to `Z`"},
      {{"-Z", "other"},
       no_variables,
       "the option `Z` is only accepted by development builds of the harness"},
      {{"--shuffle-seed", "7"},
       bootstrap,
       "the option \"shuffle-seed\" is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      {{"-Z", "unstable-options", "--shuffle-seed", "abc"},
       bootstrap,
       "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
      {{"-Z", "unstable-options", "--shuffle-seed="},
       bootstrap,
       "argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
       "string)"},
      {{"-Z", "unstable-options", "--shuffle-seed", "18446744073709551616"},
       bootstrap,
       "argument for --shuffle-seed must be a number (error: number too large to fit in target "
       "type)"},

      // The order of checks: syntax first, wherever it stands...
      {{"--test-threads", "0", "--frobnicate"}, no_variables, "Unrecognized option: 'frobnicate'"},
      // ...then -Z, so a missing HARNESS_BOOTSTRAP is not reported as a missing -Z...
      {{"--fail-fast", "-Z", "unstable-options"},
       no_variables,
       "the option `Z` is only accepted by development builds of the harness"},
      // ...then gated options in usage order, whatever the argument order...
      {{"--shuffle", "--fail-fast", "--include-ignored", "--ignored"},
       bootstrap,
       "the option \"fail-fast\" is only accepted by development builds of the harness with -Z "
       "unstable-options"},
      // ...then the ignored pair, then values in usage order.
      {{"--test-threads", "0", "--ignored", "--include-ignored"},
       no_variables,
       "the options --include-ignored and --ignored are mutually exclusive"},
      {{"--color", "blue", "--test-threads", "0"},
       no_variables,
       "argument for --test-threads must not be 0"},
      {{"--format", "xml", "--color", "blue"},
       no_variables,
       "argument for --color must be auto, always, or never (was blue)"},
  };
  for (const rejected_case& c : cases) {
    const harness::context here(command_line(c.args));
    // An accepted command line renders as text that starts with "filters=", so a row whose
    // arguments are wrongly accepted fails here and shows the options that came out.
    harness::expect_eq(render(harness::impl::parse_command_line(c.args, c.env)),
                       "error: " + c.message);
  }
}

// Each option is given alone under bootstrap, so the missing -Z is the one reason to refuse it.
// The option --shuffle-seed is left to the table above because it takes a value: without one the
// parser would report the missing argument first.
HARNESS_TEST(every_gated_option_needs_unstable_options) {
  // The list holds character pointers; converting each to std::string is what lets "--" + name
  // join text, since two pointers can't be added.
  for (const std::string name : {"force-run-in-process", "isolate", "exclude-should-fail",
                                 "fail-fast", "report-time", "ensure-time", "shuffle"}) {
    const std::vector<std::string> args = {"--" + name};
    harness::expect_eq(render(harness::impl::parse_command_line(args, bootstrap)),
                       "error: the option \"" + name +
                           "\" is only accepted by development builds of the harness with -Z "
                           "unstable-options");
  }
}

// The rows sit on the borders between the reasons: an empty text is empty, but a lone "+" is an
// invalid digit; 18446744073709551615 still fits and the next number is too large. Leading zeros
// don't mean octal, so "0042" is 42, and neither spaces nor a 0x prefix are skipped.
HARNESS_TEST(decimal_numbers_parse_or_give_their_reason) {
  // The variant holds either the number or the reason for refusing it, so one table serves both
  // outcomes.
  struct number_case {
    std::string_view text;
    std::variant<std::uint64_t, number_error> expected;
  };
  // Spelling out std::uint64_t picks the number alternative of the variant exactly, without
  // relying on a conversion from int.
  const std::vector<number_case> cases = {
      {"0", std::uint64_t{0}},
      {"+7", std::uint64_t{7}},
      {"0042", std::uint64_t{42}},
      {"18446744073709551615", std::uint64_t{18446744073709551615U}},
      {"18446744073709551616", number_error::too_large},
      {"99999999999999999999999", number_error::too_large},
      {"", number_error::empty},
      {"+", number_error::invalid_digit},
      {"++1", number_error::invalid_digit},
      {"-1", number_error::invalid_digit},
      {" 1", number_error::invalid_digit},
      {"1 ", number_error::invalid_digit},
      {"0x10", number_error::invalid_digit},
      {"\xd9\xa3", number_error::invalid_digit},  // a non-ASCII digit
      // Not a number at all, so invalid rather than too large.
      {"99999999999999999999x", number_error::invalid_digit},
  };
  // Both the result and the expectation go through this function, so a failure shows readable text
  // on both sides. It can't notice a change in the wording of a reason; the rejected command lines
  // above pin that.
  const auto text_of = [](const std::variant<std::uint64_t, number_error>& result) {
    // get_if gives null when the variant holds a number, so the std::get below is reached only
    // with the number alternative and doesn't throw.
    if (const auto* reason = std::get_if<number_error>(&result)) {
      return std::string(harness::impl::describe(*reason));
    }
    return std::to_string(std::get<std::uint64_t>(result));
  };
  for (const number_case& c : cases) {
    harness::expect_eq(text_of(harness::impl::parse_decimal(c.text)), text_of(c.expected),
                       "parse_decimal(" + harness::quoted(c.text) + ")");
  }
}

// The text is read back line by line to rebuild the list of options, which is then compared as one
// string. An option that is added, dropped, repeated or moved changes that string, so a new option
// must be entered here in its place.
HARNESS_TEST(usage_text_lists_every_option_in_order_and_the_notes) {
  const std::string usage = harness::impl::usage_text("...");
  const std::string first_lines = "Usage: ... [OPTIONS] [FILTERS...]\n\n";
  // substr stops at the end of a text that is too short, so a truncated usage text fails the
  // comparison instead of throwing.
  harness::check_eq(usage.substr(0, first_lines.size()), first_lines, "start of the usage text");

  std::vector<std::string> listed;
  std::size_t start = 0;
  bool options_ended = false;
  while (start < usage.size()) {
    // For a last line without a newline, end is npos; end - start is then far larger than the
    // line, and substr cuts it at the end of the text.
    const std::size_t end = usage.find('\n', start);
    const std::string line = usage.substr(start, end - start);
    // Stepping over the newline moves the loop on; without one, start is set to the size, which
    // ends the loop.
    start = end == std::string::npos ? usage.size() : end + 1;
    // This stands before the continue below, so the limit of 80 holds for the notes and the blank
    // lines as well. It counts bytes, not characters.
    harness::expect_le(line.size(), 80, "a line of the usage text: " + line);
    if (line == "Filters:") {
      options_ended = true;  // the notes that follow may start a line with an option's name
    }
    // rfind with position 0 looks at the start of the line alone, which makes it a prefix test.
    // The two indents are those of a line that begins with a short name, such as "  -h, --help",
    // and of one that has just a long name, set in by six spaces.
    const bool option_line = line.rfind("  -", 0) == 0 || line.rfind("      -", 0) == 0;
    if (options_ended || !option_line) {
      continue;
    }
    const std::size_t long_start = line.find("--");
    // The long name is preferred: in "  -h, --help " the "--" is found at 6 and the name runs to
    // the next space, giving "--help". A line for -Z without "--" falls back to position 2, just
    // after the indent, and gives "-Z".
    const std::size_t name_start = long_start == std::string::npos ? 2 : long_start;
    listed.push_back(line.substr(name_start, line.find(' ', name_start) - name_start));
  }
  harness::expect_eq(join(listed, " "),
                     "--include-ignored --ignored --test --bench --list --help --logfile "
                     "--no-capture --test-threads --skip --quiet --exact --color --format "
                     "--show-output -Z --force-run-in-process --isolate --exclude-should-fail "
                     "--fail-fast --report-time --ensure-time --shuffle --shuffle-seed",
                     "options in the usage text");

  // These texts may stand anywhere in the usage text. They cover what the list of names above
  // leaves out: short forms, the placeholders for values, the headings of the notes and the
  // environment variables.
  for (const std::string_view expected :
       {"  -h, --help ", "  -q, --quiet ", "--test-threads N_THREADS", "--skip FILTER",
        "--color auto|always|never", "--format pretty|terse|json|junit", "-Z unstable-options",
        "--shuffle-seed SEED", "Filters:", "HARNESS_TEST_THREADS", "Order:", "HARNESS_NOCAPTURE",
        "HARNESS_SHUFFLE_SEED", "Crashes and hangs:", "HARNESS_ISOLATE", "HARNESS_TEST_TIMEOUT"}) {
    harness::expect(usage.find(expected) != std::string::npos,
                    "the usage text lacks " + harness::quoted(expected));
  }
  // The parser accepts this spelling, as the accepted command lines show, so the check is about
  // the usage text alone. The documented --no-capture doesn't match the search because of its
  // second dash.
  harness::check(usage.find("--nocapture") == std::string::npos,
                 "the hidden --nocapture shows in the usage text");
}

// The options chosen cover a gated format, a gated flag and a gated option with a value.
HARNESS_TEST(a_program_can_make_the_gated_options_stable) {
  // Its users need neither HARNESS_BOOTSTRAP nor -Z; -Z itself stays a development-build option.
  const option_gates stable{.gated_options_stable = true};
  // The expected options leave unstable_options unset: the gates open the options without
  // pretending that -Z was given. The seed switches shuffling on here too, as it does with -Z.
  harness::expect_eq(
      render(harness::impl::parse_command_line(
          {"--format", "junit", "--fail-fast", "--shuffle-seed", "3"}, stable)),
      render(options{
          .format = report_format::junit, .fail_fast = true, .shuffle = true, .shuffle_seed = 3}),
      "gated options without -Z");
  // development_build keeps its default here, so -Z gets the same refusal as with no_variables.
  harness::expect_eq(render(harness::impl::parse_command_line({"-Z", "unstable-options"}, stable)),
                     "error: the option `Z` is only accepted by development builds of the harness",
                     "-Z without HARNESS_BOOTSTRAP");
}

// ---- the result type that the parser and the plan return ----

namespace {

using harness::impl::error_kind;
using harness::impl::harness_error;
using harness::impl::result;

/// One step of a chain: a value, or the error it was told to give (counting the calls, so that a
/// case can tell that nothing runs after an error).
struct step_script {
  // When set, this wins over value, because run_step looks at it first.
  std::optional<harness_error> fails_with{};
  int value = 0;
};

// One log is passed by reference through all steps of a chain. boxed adds nothing of its own,
// since its count comes from the run_step it calls.
struct chain_log {
  int steps_run = 0;
};

result<int> run_step(const step_script& step, chain_log& log) {
  // Counting comes before the check for an error, so the failing step is included: a chain that
  // ends at its first step has a count of 1, not 0.
  ++log.steps_run;
  if (step.fails_with) {
    return harness::impl::error_return(*step.fails_with);
  }
  return step.value;
}

// A unique_ptr can't be copied, so callers can get at the value only if the result and the macro
// move it. An error passes here from a result<int> to a result of another type and must come
// through whole.
result<std::unique_ptr<int>> boxed(const step_script& step, chain_log& log) {
  HARNESS_ASSIGN_OR_RETURN(const int value, run_step(step, log));
  return std::make_unique<int>(value);
}

/// The sum of three steps: a declared variable, a move-only value, and an existing optional.
result<int> sum_of(const step_script& a, const step_script& b, const step_script& c,
                   chain_log& log) {
  // The macro declares first in this scope, since the return below uses it; wrapping its expansion
  // in a block of its own would break that.
  HARNESS_ASSIGN_OR_RETURN(const int first, run_step(a, log));
  HARNESS_ASSIGN_OR_RETURN(std::unique_ptr<int> second, boxed(b, log));
  // Here the macro assigns to a variable that already exists, where the two lines above it declare
  // theirs.
  std::optional<int> third;
  HARNESS_ASSIGN_OR_RETURN(third, run_step(c, log));
  // The fallback makes a lost assignment obvious: with steps of 1, 20 and 300 the sum is 321, but
  // -979 if third had stayed empty.
  return first + *second + third.value_or(-1000);
}

/// The same steps through HARNESS_TRY; the named result is left as it was.
result<void> all_of(const step_script& a, const step_script& b, const step_script& c,
                    chain_log& log) {
  // The step runs once, here, and the two looks at its result must not run it again. Being const,
  // the result also can't be moved from by the macro.
  const result<int> named = run_step(a, log);
  HARNESS_TRY(named);
  HARNESS_TRY(named);  // still holding its value: a second look changes nothing
  // The argument is a call, so the macro must evaluate it exactly once; a second evaluation would
  // raise steps_run above the 3 that the successful row expects.
  HARNESS_TRY(run_step(b, log));
  HARNESS_TRY(run_step(c, log));
  return {};
}

// Only the message of an error is shown; the table test compares the kind and the system code
// separately.
std::string render(const result<int>& sum) {
  return sum ? "value " + std::to_string(*sum) : "error " + sum.error().message;
}

std::string render(const result<void>& done) {
  return done ? "value" : "error " + done.error().message;
}

// These three must stay above chain_cases: objects of one source file are initialised in the order
// they are written, and the table copies them.
const harness_error plain{.kind = error_kind::plain, .message = "first"};
// Its kind and system code set it apart from the other two errors, so a chain that kept just the
// message would be caught.
const harness_error from_system{.kind = error_kind::main_thread, .message = "second", .os_code = 2};
const harness_error third_error{.kind = error_kind::plain, .message = "third"};

// One row drives both sum_of and all_of, which take the same steps and must stop at the same one.
// The last field stays empty for a row in which all steps succeed.
struct chain_case {
  std::string_view label;
  step_script a, b, c;
  std::string sum;    // what sum_of gives
  std::string every;  // what all_of gives
  int steps_run;      // in each of the two
  std::optional<harness_error> error{};
};

// The values 1, 20 and 300 each fill a decimal place of their own, so a step left out or added
// twice shows in the sum. In the second row two steps fail, and the count of 1 proves that the
// later one never ran. The third row fails in the step that goes through boxed and has a third
// step that would fail too, so "second" with a count of 2 is the only right outcome.
const chain_case chain_cases[] = {
    {"every_step_succeeds", {.value = 1}, {.value = 20}, {.value = 300}, "value 321", "value", 3},
    {"the_first_error_ends_the_chain",
     {.fails_with = plain},
     {.fails_with = from_system},
     {.value = 3},
     "error first",
     "error first",
     1,
     plain},
    {"a_move_only_value_carries_its_error",
     {.value = 1},
     {.fails_with = from_system},
     {.fails_with = third_error},
     "error second",
     "error second",
     2,
     from_system},
    {"an_error_of_the_last_step",
     {.value = 1},
     {.value = 2},
     {.fails_with = third_error},
     "error third",
     "error third",
     3,
     third_error},
};

}  // namespace

HARNESS_TABLE_TEST(an_error_ends_the_chain_of_results_unchanged, chain_cases) {
  chain_log summing;
  const result<int> sum = sum_of(row.a, row.b, row.c, summing);
  harness::check_eq(render(sum), row.sum, "sum_of");
  harness::check_eq(summing.steps_run, row.steps_run, "the steps sum_of ran");
  // A fresh log keeps the steps of sum_of out of this count.
  chain_log trying;
  const result<void> every = all_of(row.a, row.b, row.c, trying);
  harness::check_eq(render(every), row.every, "all_of");
  harness::check_eq(trying.steps_run, row.steps_run, "the steps all_of ran");
  if (row.error) {
    // Kind and system code travel with the message: the reporter decides by the kind.
    harness::check(!sum && sum.error() == *row.error, "sum_of passes the whole error on");
    // The left side is tested first, so error() is called only on a result that holds an error; a
    // chain that wrongly succeeded fails the check instead.
    harness::check(!every && every.error() == *row.error, "all_of passes the whole error on");
  }
}

HARNESS_MAIN()
