// libFuzzer target over the command line and what follows it before any test runs: parsing, the
// run plan (with the shuffle variables), selection, shuffling, the listing and the usage text. It
// checks properties that hold for every input and aborts on the first one that fails, so that
// libFuzzer keeps the input.
//
// Input: records separated by NUL bytes. The first record chooses the environment, the others are
// the arguments after the program path. The environment record is FLAGS followed by VALUE; the
// low bits of FLAGS set HARNESS_BOOTSTRAP to "1" (1), HARNESS_SHUFFLE to VALUE (2) and
// HARNESS_SHUFFLE_SEED to VALUE (4), so the digits "0" to "7" are readable choices.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/number.hpp"
#include "cli/option_table.hpp"
#include "cli/parse.hpp"
#include "cli/usage.hpp"
#include "harness/check.hpp"
#include "harness/descriptor.hpp"
#include "plan/make_plan.hpp"
#include "report/listing.hpp"
#include "selection/select.hpp"

namespace {

using namespace harness::impl;
using harness::test_descriptor;

// Owns copies of the input's text, so nothing here points into the fuzzer's buffer. `args` leaves
// out the program path; check_plan puts one in front for make_plan.
struct fuzz_case {
  environment env;
  std::vector<std::string> args;
};

// For example, the input 3x, NUL, --list, NUL, foo has FLAGS '3' (0x33, low bits 011). The
// bootstrap variable becomes "1", the shuffle variable "x", and the arguments are "--list" and
// "foo". An empty input is one empty record: no variables and no arguments.
fuzz_case decode(std::string_view input) {
  std::vector<std::string> records;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = input.find('\0', start);
    // For the last record `end` is npos and the count is huge, which substr clamps to the end of
    // the input. A trailing NUL leaves `start` equal to the size, which substr accepts, so it adds
    // one empty argument.
    records.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  fuzz_case decoded;
  const std::string& head = records.front();
  // The cast to unsigned char keeps a byte above 0x7F from turning negative. Only the low three
  // bits are read, so '0' (0x30) to '7' (0x37) cover every combination.
  const unsigned flags = head.empty() ? 0U : static_cast<unsigned char>(head.front());
  const std::string value = head.empty() ? std::string() : head.substr(1);
  if ((flags & 1U) != 0) {
    decoded.env.bootstrap = "1";
  }
  if ((flags & 2U) != 0) {
    decoded.env.shuffle = value;
  }
  if ((flags & 4U) != 0) {
    decoded.env.shuffle_seed = value;
  }
  // The loop stores a record before it can stop, so there is at least one and begin() + 1 is
  // valid.
  decoded.args.assign(records.begin() + 1, records.end());
  return decoded;
}

// Every parse of a case must use these same gates. The canonical command line may contain -Z,
// which would be refused on reparsing if the gate were closed there.
option_gates gates_of(const fuzz_case& c) {
  return option_gates{.development_build = c.env.bootstrap.has_value()};
}

// An unset variable adds nothing, while one set to the empty string still appears with an empty
// quoted value, because the two can plan different runs.
std::string describe_case(const fuzz_case& c) {
  const auto variable = [](const char* name, const std::optional<std::string>& value) {
    return value ? std::string(" ") + name + "=" + harness::quoted(*value) : std::string();
  };
  std::string text = "environment:" + variable("HARNESS_BOOTSTRAP", c.env.bootstrap) +
                     variable("HARNESS_SHUFFLE", c.env.shuffle) +
                     variable("HARNESS_SHUFFLE_SEED", c.env.shuffle_seed) + "\narguments:";
  for (const std::string& arg : c.args) {
    text += " " + harness::quoted(arg);
  }
  return text;
}

// A broken property is a bug: say which, with the input in readable form, and stop.
void require(bool holds, std::string_view property, const fuzz_case& c) {
  if (holds) {
    return;
  }
  // A string_view need not end in NUL, so the length is passed as the precision, which printf
  // requires to be an int.
  std::fprintf(stderr, "property broken: %.*s\n%s\n", static_cast<int>(property.size()),
               property.data(), describe_case(c).c_str());
  std::abort();
}

// The five tests of the log writer's program, plus an ignored and an expected-to-fail one so that
// every selection rule has something to act on; sorted by name as a real table is.
constexpr std::array<test_descriptor, 7> descriptors{{
    {.name = "file_write_succeeds_regardless_of_mirror_to_console_setting"},
    {.name = "ignored_needs_network", .ignore = true, .ignore_message = "needs a network"},
    {.name = "rotation_removes_oldest_file_when_max_files_exceeded"},
    {.name = "rotation_triggers_when_active_log_reaches_max_bytes"},
    {.name = "should_fail_on_bad_input", .should_fail = {.expected = true}},
    {.name = "write_log_line_appends_multiple_lines_to_same_file"},
    {.name = "write_log_line_creates_file_and_appends_content"},
}};

// Later checks compare tests by address, not by name. Each descriptor must therefore appear here
// once, and in the order of the array above.
constexpr std::array<const test_descriptor*, descriptors.size()> table{
    &descriptors[0], &descriptors[1], &descriptors[2], &descriptors[3],
    &descriptors[4], &descriptors[5], &descriptors[6]};

// Decodes one character at a time: the lead byte gives the length and the first bits, and each
// continuation byte adds six more. 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes match
// no lead range and fall through to the rejection.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07U;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0FU;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1FU;
    } else if (lead >= 0x80) {
      return false;
    }
    // Must come before the inner loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) {
        return false;
      }
      // The bytes E2 82 AC start with code 0x2, become 0x82 after the second byte and 0x20AC after
      // the third.
      code = (code << 6U) | (next & 0x3FU);
    }
    // Two-byte overlong forms are already excluded, because that range starts at 0xC2. What
    // remains is a three- or four-byte form of a smaller code, such as E0 80 80, then surrogates
    // and codes past the last code point.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// An empty `part` is found in every argument, even an empty one, but not when there are no
// arguments at all.
bool any_argument_contains(const std::vector<std::string>& args, std::string_view part) {
  return std::any_of(args.begin(), args.end(),
                     [&](const std::string& arg) { return arg.find(part) != std::string::npos; });
}

const option_spec* long_option(std::string_view name) {
  for (const option_spec& entry : option_table) {
    // Options with only a letter have an empty long name. Without the first test an empty `name`
    // would match one of them.
    if (!entry.long_name.empty() && entry.long_name == name) {
      return &entry;
    }
  }
  return nullptr;
}

// The spelling an option is named by in the parser's messages: its long name, else its letter.
const option_spec* named_option(std::string_view name) {
  // A single character is tried as a letter first and only then as a long name.
  if (name.size() == 1) {
    for (const option_spec& entry : option_table) {
      if (entry.short_name == name.front()) {
        return &entry;
      }
    }
  }
  return long_option(name);
}

// `text` is PREFIX + middle + SUFFIX; the middle is stored in `middle`.
bool shaped(std::string_view text, std::string_view prefix, std::string_view suffix,
            std::string_view& middle) {
  // The length is tested first so that the prefix and suffix cannot share characters and the
  // subtractions cannot wrap. "Unrecognized option: '" is 22 characters long and ends in a quote;
  // without this test that one quote would count as both the opening and the closing one.
  if (text.size() < prefix.size() + suffix.size() || text.substr(0, prefix.size()) != prefix ||
      text.substr(text.size() - suffix.size()) != suffix) {
    return false;
  }
  // `middle` is a view into `text`, so it lives only as long as `text` does. It may be empty, and
  // it is left untouched when the function returns false.
  middle = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return true;
}

bool number_reason(std::string_view text) {
  return text == describe(number_error::empty) || text == describe(number_error::invalid_digit) ||
         text == describe(number_error::too_large);
}

// Every rejection is one of the documented messages, and whatever it quotes of the command line
// was really given.
bool documented_message(std::string_view message, const std::vector<std::string>& args) {
  // These messages must match in full, so extra text before or after one is not accepted.
  static constexpr std::array<std::string_view, 5> fixed{
      "argument for --test-threads must not be 0",
      "the options --include-ignored and --ignored are mutually exclusive",
      "the option `Z` is only accepted by development builds of the harness",
      "Unrecognized option to `Z`",
      "the \"json\" format is only accepted by development builds of the harness with -Z "
      "unstable-options",
  };
  if (std::find(fixed.begin(), fixed.end(), message) != fixed.end() ||
      message ==
          "the \"junit\" format is only accepted by development builds of the harness with -Z "
          "unstable-options") {
    return true;
  }
  std::string_view middle;
  // Once a shape fits, its answer is final and later shapes are not tried. The part in the middle
  // must then agree with the option table, the arguments or the number errors, not just sit
  // between the right words.
  if (shaped(message, "argument for --test-threads must be a number > 0 (error: ", ")", middle) ||
      shaped(message, "argument for --shuffle-seed must be a number (error: ", ")", middle)) {
    return number_reason(middle);
  }
  if (shaped(message, "argument for --color must be auto, always, or never (was ", ")", middle) ||
      shaped(message, "argument for --format must be pretty, terse, json or junit (was ", ")",
             middle)) {
    // A substring is enough, since the value may share its argument with the option: for
    // "--color=red" the message quotes only "red".
    return any_argument_contains(args, middle);
  }
  if (shaped(message, "the option \"",
             "\" is only accepted by development builds of the harness with -Z unstable-options",
             middle)) {
    const option_spec* entry = long_option(middle);
    return entry != nullptr && entry->gated;
  }
  if (shaped(message, "Unrecognized option: '", "'", middle)) {
    // Both halves matter: a name that is in the table must not be called unrecognized, and a name
    // nobody typed must not be blamed on the user.
    return long_option(middle) == nullptr && any_argument_contains(args, middle);
  }
  // A non-empty `value_name` marks an option that takes a value, so a missing argument can be
  // reported only for such an option. The last shape below asks for the opposite.
  if (shaped(message, "Argument to option '", "' missing", middle)) {
    const option_spec* entry = named_option(middle);
    return entry != nullptr && !entry->value_name.empty();
  }
  if (shaped(message, "Option '", "' given more than once", middle)) {
    const option_spec* entry = named_option(middle);
    return entry != nullptr && !entry->repeatable;
  }
  if (shaped(message, "Option '", "' does not take an argument", middle)) {
    const option_spec* entry = long_option(middle);
    return entry != nullptr && entry->value_name.empty();
  }
  return false;
}

void check_rejection(const harness_error& rejected, const fuzz_case& c) {
  const std::string& message = rejected.message;
  require(rejected.kind == error_kind::plain, "a rejection is reported as \"error: \"", c);
  require(!message.empty(), "a rejection has a message", c);
  // Messages may quote an argument as it was given, and an argument may itself hold a line feed.
  require(message.find('\n') == std::string::npos || any_argument_contains(c.args, "\n"),
          "a rejection is one line unless an argument brings a line feed", c);
  require(documented_message(message, c.args), "a rejection is a documented message", c);
  // Each argument is judged separately, since a message may quote just a piece of one. Valid
  // arguments with an invalid message mean the piece was cut inside a character. Arguments that
  // were not UTF-8 to begin with make no demand on the message.
  const bool arguments_utf8 = std::all_of(c.args.begin(), c.args.end(),
                                          [](const std::string& arg) { return valid_utf8(arg); });
  require(!arguments_utf8 || valid_utf8(message),
          "a rejection of UTF-8 arguments is UTF-8 (no character is cut)", c);
}

// Serves the determinism check, the check that help stands alone, and the canonical round trip. A
// new option takes part in them only once it is compared here.
bool same_options(const options& a, const options& b) {
  return a.filters == b.filters && a.skip == b.skip && a.exact == b.exact &&
         a.ignored == b.ignored && a.bench == b.bench && a.test == b.test && a.list == b.list &&
         a.help == b.help && a.logfile == b.logfile && a.no_capture == b.no_capture &&
         a.test_threads == b.test_threads && a.quiet == b.quiet && a.format == b.format &&
         a.colour == b.colour && a.show_output == b.show_output &&
         a.unstable_options == b.unstable_options &&
         a.force_run_in_process == b.force_run_in_process &&
         a.exclude_should_fail == b.exclude_should_fail && a.fail_fast == b.fail_fast &&
         a.report_time == b.report_time && a.ensure_time == b.ensure_time &&
         a.shuffle == b.shuffle && a.shuffle_seed == b.shuffle_seed;
}

// The canonical command line of `opts`: every option in its long "--name=VALUE" form, the filters
// after "--". Parsing it must give `opts` back.
std::vector<std::string> canonical_arguments(const options& opts) {
  // Nothing is lost by returning early: check_acceptance has already required that every other
  // compared option is at its default when help is set.
  if (opts.help) {
    return {"--help"};
  }
  std::vector<std::string> args;
  const auto flag = [&](bool given, const char* spelling) {
    if (given) {
      args.emplace_back(spelling);
    }
  };
  // `ignored_tests::skip` has no spelling of its own and is expressed by giving neither option.
  flag(opts.ignored == ignored_tests::include, "--include-ignored");
  flag(opts.ignored == ignored_tests::only, "--ignored");
  flag(opts.test, "--test");
  flag(opts.bench, "--bench");
  flag(opts.list, "--list");
  if (opts.logfile) {
    args.push_back("--logfile=" + *opts.logfile);
  }
  flag(opts.no_capture, "--no-capture");
  if (opts.test_threads) {
    args.push_back("--test-threads=" + std::to_string(*opts.test_threads));
  }
  // One option per entry, in order, because same_options compares the lists element by element.
  // The "=" form keeps an empty skip, or one that starts with a dash, attached to its option.
  for (const std::string& skip : opts.skip) {
    args.push_back("--skip=" + skip);
  }
  flag(opts.quiet, "--quiet");
  flag(opts.exact, "--exact");
  // Indexed by the enumerator's value, so the names must follow the enum's declaration order, and
  // a new enumerator needs an entry or the index runs past the end. The same holds for the formats
  // below.
  static constexpr std::array<const char*, 3> colours{"auto", "always", "never"};
  args.push_back(std::string("--color=") + colours[static_cast<std::size_t>(opts.colour)]);
  if (opts.format) {
    static constexpr std::array<const char*, 4> formats{"pretty", "terse", "json", "junit"};
    args.push_back(std::string("--format=") + formats[static_cast<std::size_t>(*opts.format)]);
  }
  flag(opts.show_output, "--show-output");
  flag(opts.unstable_options, "-Zunstable-options");
  flag(opts.force_run_in_process, "--force-run-in-process");
  flag(opts.exclude_should_fail, "--exclude-should-fail");
  flag(opts.fail_fast, "--fail-fast");
  flag(opts.report_time, "--report-time");
  flag(opts.ensure_time, "--ensure-time");
  flag(opts.shuffle, "--shuffle");
  // Tests for presence, not for a non-zero value: a seed of 0 is a seed and must survive the round
  // trip.
  if (opts.shuffle_seed) {
    args.push_back("--shuffle-seed=" + std::to_string(*opts.shuffle_seed));
  }
  // After this separator a filter such as "--list" is read as a filter and not as an option.
  args.emplace_back("--");
  args.insert(args.end(), opts.filters.begin(), opts.filters.end());
  return args;
}

void check_acceptance(const options& opts, const fuzz_case& c) {
  // The seed counts by being present, so 0 is included. Of the formats, only json and junit are
  // gated; pretty and terse are open to all builds.
  const bool gated_in_use =
      opts.force_run_in_process || opts.exclude_should_fail || opts.fail_fast || opts.report_time ||
      opts.ensure_time || opts.shuffle || opts.shuffle_seed.has_value() ||
      opts.format == report_format::json || opts.format == report_format::junit;
  require(!gated_in_use || opts.unstable_options, "gated options need -Z unstable-options", c);
  // Together with the line above this makes a chain: a gated option needs -Z, and -Z needs the
  // environment variable.
  require(!opts.unstable_options || c.env.bootstrap.has_value(), "-Z needs HARNESS_BOOTSTRAP", c);
  require(!opts.test_threads || *opts.test_threads > 0, "a thread count is positive", c);
  require(!opts.help || same_options(opts, options{.help = true}),
          "help ignores every other option", c);
  // Not an equality, since other options, the separator and the word "--skip" use up arguments
  // too: "--skip" followed by "x" is two arguments for one skip.
  require(opts.filters.size() + opts.skip.size() <= c.args.size(),
          "every filter and skip comes from an argument of its own", c);
  for (const std::string& filter : opts.filters) {
    require(std::find(c.args.begin(), c.args.end(), filter) != c.args.end(),
            "a filter is a whole argument", c);
  }
  for (const std::string& skip : opts.skip) {
    // Weaker than the test for filters, because "--skip=foo" holds the skip as part of a longer
    // argument.
    require(any_argument_contains(c.args, skip), "a skip comes from the arguments", c);
  }

  const std::vector<std::string> canonical = canonical_arguments(opts);
  const auto reparsed = parse_command_line(canonical, gates_of(c));
  require(reparsed && same_options(*reparsed, opts),
          "the canonical command line of the options gives the same options", c);
}

/// The plan of accepted options: only the seed variable can stop it, and the shuffle variables
/// change nothing but the order, and only where gated options are allowed.
std::optional<run_plan> check_plan(const options& opts, const fuzz_case& c,
                                   std::uint64_t fresh_seed) {
  // make_plan takes the arguments with the program path in front, while parse_command_line takes
  // them without it.
  std::vector<std::string> arguments{"prog"};
  arguments.insert(arguments.end(), c.args.begin(), c.args.end());
  // The machine's facts are fixed here instead of being read from the host, so a saved input gives
  // the same plan anywhere. The 2 returns as the expected default thread count further down.
  const auto planned =
      make_plan(arguments, c.env, {}, machine_facts{.processors = 2, .fresh_seed = fresh_seed});
  if (!planned) {
    const harness_error& failure = planned.error();
    require(failure.kind == error_kind::main_thread,
            "an accepted command line is not rejected by the plan", c);
    // A seed given as an option takes precedence, so a bad variable must not stop the run then.
    // Without -Z the variable must not count at all.
    require(opts.unstable_options && c.env.shuffle_seed && !opts.shuffle_seed,
            "only a seed variable that counts can stop the run", c);
    // The variable can be dereferenced because the check above aborts when it is unset.
    require(std::holds_alternative<number_error>(parse_decimal(*c.env.shuffle_seed)),
            "only a seed variable that is not a number stops the run", c);
    require(failure.message.rfind("HARNESS_SHUFFLE_SEED is `" + *c.env.shuffle_seed + "`", 0) == 0,
            "the stop message quotes the seed variable", c);
    return std::nullopt;
  }
  const run_plan& plan = *planned;
  // An empty result tells the caller that nothing is left to select, whether the plan failed as it
  // should or only prints the usage text.
  if (opts.help) {
    require(plan.action == plan_action::help, "--help plans the usage text", c);
    return std::nullopt;
  }
  require(plan.action == (opts.list ? plan_action::list : plan_action::run),
          "--list plans a listing, anything else a run", c);
  // Returns before the seed and thread checks, so those hold for runs only.
  if (plan.action == plan_action::list) {
    return plan;
  }
  // Rebuilds the seed independently of make_plan: the option comes first, then the variable, then
  // the fresh seed.
  std::optional<std::uint64_t> expected_seed = opts.shuffle_seed;
  bool shuffled = opts.shuffle;
  if (opts.unstable_options) {
    if (!expected_seed && c.env.shuffle_seed) {
      // std::get relies on the plan having refused a variable that is not a number; otherwise it
      // throws.
      expected_seed = std::get<std::uint64_t>(parse_decimal(*c.env.shuffle_seed));
    }
    // Any value except "0" asks for a shuffle, even an empty one: the input "3" sets the shuffle
    // variable to "", and the run is shuffled.
    shuffled = shuffled || expected_seed.has_value() ||
               (c.env.shuffle.has_value() && *c.env.shuffle != "0");
  }
  if (shuffled && !expected_seed) {
    expected_seed = fresh_seed;
  }
  require(plan.shuffle_seed == (shuffled ? expected_seed : std::nullopt),
          "the run shuffles exactly when asked, with the seed given or a fresh one", c);
  require(plan.threads == opts.test_threads.value_or(2),
          "the thread count is the option's, else the machine's", c);
  require(plan.isolate == (opts.isolate && !opts.force_run_in_process),
          "tests run in isolation exactly when --isolate asks and nothing forces them in process",
          c);
  return plan;
}

// An empty pattern is found in every name when matching by substring, but equals none of the
// table's names when matching exactly.
bool contains(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
  });
}

// The selection rules, one test at a time.
bool kept_by_rules(const test_descriptor& test, const options& opts) {
  // The plan carries them over as they are; judged against the options, not the plan's copy.
  const bool named = opts.filters.empty() || contains(test.name, opts.filters, opts.exact);
  // A skip wins over a filter that names the same test.
  const bool skipped = contains(test.name, opts.skip, opts.exact);
  // Only the `only` mode drops tests here. Under `skip`, an ignored test is still selected and
  // merely reported as ignored, which check_selection verifies.
  const bool ignored_ok = opts.ignored != ignored_tests::only || test.ignore;
  const bool should_fail_ok = !opts.exclude_should_fail || !test.should_fail.expected;
  return named && !skipped && ignored_ok && should_fail_ok;
}

// Walks the table and the selection side by side, with `next` counting the tests matched so far.
// With "--ignored" alone, only ignored_needs_network is kept, so `next` ends at 1 and six tests
// count as filtered out.
void check_selection(const selection& chosen, const options& opts, const fuzz_case& c) {
  require(chosen.tests.size() + chosen.filtered_out == table.size(),
          "selected and filtered out add up to the table", c);
  std::size_t next = 0;
  for (const test_descriptor* test : table) {
    if (!kept_by_rules(*test, opts)) {
      continue;
    }
    // The bound is tested before the index, so a selection that is too short breaks the property
    // instead of reading past its end.
    require(next < chosen.tests.size() && chosen.tests[next].test == test,
            "the selection is the tests the rules keep, in table order", c);
    // Benchmarks without tests mark every selected test as ignored; otherwise only the table's
    // ignored ones are marked, and only in `skip` mode.
    const bool reported_ignored =
        (opts.bench && !opts.test) || (test->ignore && opts.ignored == ignored_tests::skip);
    require(chosen.tests[next].ignored == reported_ignored,
            "a selected test is planned as ignored exactly when the rules say so", c);
    ++next;
  }
  require(next == chosen.tests.size(), "nothing is selected beyond what the rules keep", c);
}

// Drops the `ignored` marks, leaving plain pointers whose order can be compared directly.
std::vector<const test_descriptor*> tests_of(const std::vector<planned_test>& planned) {
  std::vector<const test_descriptor*> tests;
  for (const planned_test& p : planned) {
    tests.push_back(p.test);
  }
  return tests;
}

void check_shuffle(const selection& chosen, std::uint64_t seed, const fuzz_case& c) {
  // shuffle_tests reorders its argument in place, so each call gets a fresh copy and `chosen`
  // stays in table order for the comparisons below.
  std::vector<planned_test> shuffled = chosen.tests;
  shuffle_tests(shuffled, seed);
  std::vector<planned_test> again = chosen.tests;
  shuffle_tests(again, seed);
  require(tests_of(shuffled) == tests_of(again), "a seed always gives the same order", c);

  auto before = tests_of(chosen.tests);
  auto after = tests_of(shuffled);
  // Sorting by address is meaningful because all the pointers refer to elements of one array.
  // Equal sorted lists mean no test was lost, added or repeated.
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  require(before == after, "shuffling is a permutation", c);
  for (std::size_t i = 0; i < shuffled.size(); ++i) {
    const auto original =
        std::find_if(chosen.tests.begin(), chosen.tests.end(),
                     [&](const planned_test& p) { return p.test == shuffled[i].test; });
    // The search cannot come back empty, since the permutation check above has already passed.
    require(original->ignored == shuffled[i].ignored, "shuffling keeps each test's plan", c);
  }

  // A subset keeps its relative order: the shuffled whole table, filtered, is the shuffled
  // selection.
  std::vector<planned_test> whole;
  // The `ignored` value is arbitrary, as only the pointers are compared afterwards.
  for (const test_descriptor* test : table) {
    whole.push_back(planned_test{.test = test, .ignored = false});
  }
  shuffle_tests(whole, seed);
  const auto selected = tests_of(chosen.tests);
  // If the whole table shuffles to D A C B and the selection is A and B, the shuffled selection
  // must be A B. A filter then never changes the order two tests run in for a given seed.
  std::vector<const test_descriptor*> whole_filtered;
  for (const planned_test& p : whole) {
    if (std::find(selected.begin(), selected.end(), p.test) != selected.end()) {
      whole_filtered.push_back(p.test);
    }
  }
  require(whole_filtered == tests_of(shuffled), "a subset keeps its relative shuffled order", c);
}

// Consumes the text from the front, so whatever is left at the end must be exactly the counts
// line.
void check_listing(const selection& chosen, const fuzz_case& c) {
  const std::string text = listing_text(descriptors_of(chosen));
  std::string_view rest = text;
  for (const planned_test& p : chosen.tests) {
    const std::string line = std::string(p.test->name) + ": test\n";
    // substr clamps its length, so a listing that ends early compares unequal instead of failing.
    // remove_prefix is reached only once the line is known to be there.
    require(rest.substr(0, line.size()) == line, "the listing names each test in order", c);
    rest.remove_prefix(line.size());
  }
  // An empty selection has neither names nor a blank line: the whole text is "0 tests, 0
  // benchmarks" and a line feed.
  if (!chosen.tests.empty()) {
    require(rest.substr(0, 1) == "\n", "a blank line follows the names", c);
    rest.remove_prefix(1);
  }
  const std::size_t count = chosen.tests.size();
  const std::string counts =
      std::to_string(count) + (count == 1 ? " test" : " tests") + ", 0 benchmarks\n";
  require(rest == counts, "the listing ends with the counts line", c);
}

void check_usage(const fuzz_case& c) {
  // The program path is the only part that varies; take a fuzzed one from the input.
  const std::string program = c.args.empty() ? "..." : c.args.front();
  const std::string text = usage_text(program);
  const std::string first_line = "Usage: " + program + " [OPTIONS] [FILTERS...]\n";
  require(text.rfind(first_line, 0) == 0, "the usage text starts with the usage line", c);
  // Built once, from a fixed path, on the first call. Later inputs are compared with this text, so
  // it must not depend on the current case.
  static const std::string rest_of_usage =
      usage_text("...").substr(std::string_view("Usage: ... [OPTIONS] [FILTERS...]\n").size());
  require(text.substr(first_line.size()) == rest_of_usage,
          "the program path changes only the usage line", c);
}

// parse_decimal against the standard library's conversion.
void check_number(std::string_view text, const fuzz_case& c) {
  const auto parsed = parse_decimal(text);
  std::string_view digits = text;
  // One leading plus is allowed by parse_decimal but not by from_chars, so it is removed first.
  // "+" alone leaves no digits and counts as an invalid digit, not as empty, which is why the next
  // test looks at `text`.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char d) {
    return d >= '0' && d <= '9';
  });
  if (text.empty()) {
    require(parsed == decltype(parsed){number_error::empty}, "an empty number is empty", c);
    return;
  }
  // Comes before the conversion because a non-digit outranks an overflow: a hundred nines followed
  // by "x" is invalid, not too large.
  if (!all_digits) {
    require(parsed == decltype(parsed){number_error::invalid_digit},
            "a number with a non-digit is invalid", c);
    return;
  }
  std::uint64_t value = 0;
  // The limit is that of 64 bits: 18446744073709551615 converts, and one more is out of range.
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (status == std::errc::result_out_of_range) {
    require(parsed == decltype(parsed){number_error::too_large}, "an overflow is too large", c);
    return;
  }
  require(status == std::errc() && end == digits.data() + digits.size() &&
              parsed == decltype(parsed){value},
          "a number reads as the standard library reads it", c);
}

// The option table is the same for every input, so the check sits in the initializer of a static
// and runs once per process.
void check_usage_once() {
  static const bool checked = [] {
    const std::string text = usage_text("...");
    for (const option_spec& entry : option_table) {
      const std::string spelling = entry.long_name.empty() ? std::string{'-', entry.short_name}
                                                           : "--" + std::string(entry.long_name);
      // Equality catches both failures at once: a hidden option that is found, and a visible one
      // that is not.
      if (entry.hidden == (text.find(spelling) != std::string::npos)) {
        std::fprintf(stderr, "property broken: the usage text lists %s %s\n", spelling.c_str(),
                     entry.hidden ? "although it is hidden" : "not at all");
        // Aborts directly, because `require` needs a fuzz case to describe and this failure
        // belongs to no input.
        std::abort();
      }
    }
    return true;
  }();
  (void)checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_usage_once();
  const fuzz_case c = decode(std::string_view(reinterpret_cast<const char*>(data), size));
  // Every argument goes to the number check, whether or not an option would read it as a number,
  // so the parser sees far more than valid counts and seeds.
  for (const std::string& arg : c.args) {
    check_number(arg, c);
  }
  if (c.env.shuffle_seed) {
    check_number(*c.env.shuffle_seed, c);
  }
  check_usage(c);

  // Parsed twice with equal input, so that any state left over from the first call shows up as a
  // difference in the options or in the error.
  const auto parsed = parse_command_line(c.args, gates_of(c));
  const auto parsed_again = parse_command_line(c.args, gates_of(c));
  if (!parsed) {
    require(!parsed_again && parsed_again.error() == parsed.error(), "parsing is deterministic", c);
    check_rejection(parsed.error(), c);
    return 0;
  }
  const options& opts = *parsed;
  require(parsed_again && same_options(*parsed_again, opts), "parsing is deterministic", c);
  check_acceptance(opts, c);

  // The input's size serves as the fresh seed. A random one would make a failure impossible to
  // repeat from the saved input.
  const std::optional<run_plan> plan = check_plan(opts, c, size);
  if (!plan) {
    return 0;
  }
  // Selects with the plan's settings, while check_selection judges by the parsed options, so a
  // setting lost on the way into the plan is noticed.
  const selection chosen = select_tests(table, plan->selection);
  check_selection(chosen, opts, c);
  check_listing(chosen, c);
  // Runs even when the plan asks for no shuffle, or only for a listing, again with the size as the
  // seed.
  check_shuffle(chosen, plan->shuffle_seed.value_or(size), c);
  return 0;
}
