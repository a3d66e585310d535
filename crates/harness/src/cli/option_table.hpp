/*
 * Describes the command line's options as constant data: how each is spelled, whether it takes a
 * value, may repeat or is gated, and which environment variable stands for it. The parser searches
 * the table by long or short name, then files what it found under the entry's id. That id doubles
 * as the entry's position, so the enumeration and the table must list the options in the same
 * order, which is checked at compile time. Adding an option therefore means a new enumerator and a
 * new entry at the same place in both lists.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace harness::impl {

// The values count up from 0 without gaps and serve as array indexes, so giving an enumerator an
// explicit value would break the lookups.
enum class option_id : unsigned char {
  include_ignored,
  // The parser refuses this one together with include_ignored, as the two ask for different sets
  // of tests.
  ignored,
  test,
  bench,
  list,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  colour,
  // Not gated as an option, because pretty and terse are open to everyone; the parser gates the
  // json and junit values on their own.
  format,
  show_output,
  // The parser judges this before it looks at gated options, since it is what can unlock them.
  unstable,
  force_run_in_process,
  isolate,
  exclude_should_fail,
  fail_fast,
  report_time,
  ensure_time,
  shuffle,
  // A seed alone is enough to turn shuffling on; the parser sets `shuffle` whenever a seed was
  // given.
  shuffle_seed,
  // A second spelling of no_capture with an id of its own. The parser joins the two afterwards, so
  // giving both spellings once each is not reported as a repeat.
  nocapture,
};

/// One option of the command line; the parser and the usage text both read this table, so the
/// usage text cannot forget an option the parser accepts.
struct option_spec {
  // Must equal the entry's position in option_table.
  option_id id;
  // The parser's short-name search passes over '\0' entries, so they can never match a character
  // of a group such as "-qh".
  char short_name = '\0';         // '\0' when the option has no short form
  std::string_view long_name{};   // empty when the option has no long form
  // Also decides the syntax: with a name here the option takes "=VALUE" or the next argument, and
  // without one "=VALUE" is an error.
  std::string_view value_name{};  // empty for a flag
  // When false, a second occurrence is an error, even for a flag; when true, the values are kept
  // in the order given.
  bool repeatable = false;
  // A program that declares the gated options stable lifts this too. Refusals follow table order,
  // not the order typed: `--shuffle --isolate` is refused over "isolate".
  bool gated = false;   // accepted only with -Z unstable-options
  bool hidden = false;  // accepted but left out of the usage text
  /// The environment variable that asks for the same as the option (plan/ decides when it counts);
  /// empty when there is none.
  std::string_view variable{};
  std::string_view description{};
};

// The order of the usage text: the everyday options, then the gated ones, then hidden ones.
inline constexpr std::array option_table{
    option_spec{.id = option_id::include_ignored,
                .long_name = "include-ignored",
                .description = "Run ignored tests as well"},
    option_spec{.id = option_id::ignored,
                .long_name = "ignored",
                .description = "Run only the ignored tests"},
    option_spec{.id = option_id::test,
                .long_name = "test",
                .description = "With --bench, run the tests as well"},
    option_spec{
        .id = option_id::bench,
        .long_name = "bench",
        .description = "Run benchmarks instead of tests; tests are then reported as ignored"},
    option_spec{.id = option_id::list,
                .long_name = "list",
                .description = "List the selected tests instead of running them"},
    option_spec{.id = option_id::help,
                .short_name = 'h',
                .long_name = "help",
                .description = "Print this text and stop"},
    option_spec{.id = option_id::logfile,
                .long_name = "logfile",
                .value_name = "PATH",
                .description = "Deprecated: also write one outcome line per finished test to PATH"},
    option_spec{
        .id = option_id::no_capture,
        .long_name = "no-capture",
        .variable = "HARNESS_NOCAPTURE",
        .description = "Let tests print straight to the console instead of capturing their output"},
    option_spec{.id = option_id::test_threads,
                .long_name = "test-threads",
                .value_name = "N_THREADS",
                .variable = "HARNESS_TEST_THREADS",
                .description = "Number of tests run at the same time"},
    option_spec{
        .id = option_id::skip,
        .long_name = "skip",
        .value_name = "FILTER",
        .repeatable = true,
        .description = "Drop tests whose names contain FILTER; may be given more than once"},
    option_spec{.id = option_id::quiet,
                .short_name = 'q',
                .long_name = "quiet",
                .description = "Terse report, one mark per test (unless --format says otherwise)"},
    option_spec{.id = option_id::exact,
                .long_name = "exact",
                .description = "Filters and skips must equal a whole test name"},
    option_spec{
        .id = option_id::colour,
        .long_name = "color",
        .value_name = "auto|always|never",
        .description = "When to colour the outcome words (default: auto, only on a console)"},
    option_spec{.id = option_id::format,
                .long_name = "format",
                .value_name = "pretty|terse|json|junit",
                .description = "Report format (default: pretty); json and junit are gated"},
    option_spec{.id = option_id::show_output,
                .long_name = "show-output",
                .description = "Also show the captured output of passing tests"},
    option_spec{.id = option_id::unstable,
                .short_name = 'Z',
                .value_name = "unstable-options",
                .description = "Allow the gated options below (development builds only)"},
    option_spec{.id = option_id::force_run_in_process,
                .long_name = "force-run-in-process",
                .gated = true,
                .description = "Run every test inside the harness's own process"},
    option_spec{
        .id = option_id::isolate,
        .long_name = "isolate",
        .gated = true,
        .variable = "HARNESS_ISOLATE",
        .description =
            "Run each test in a process of its own: a crash or a hang fails only that test"},
    option_spec{.id = option_id::exclude_should_fail,
                .long_name = "exclude-should-fail",
                .gated = true,
                .description = "Leave out tests that are expected to fail"},
    option_spec{.id = option_id::fail_fast,
                .long_name = "fail-fast",
                .gated = true,
                .description = "Start no further test after the first failure"},
    option_spec{.id = option_id::report_time,
                .long_name = "report-time",
                .gated = true,
                .description = "Show how long each test took"},
    option_spec{.id = option_id::ensure_time,
                .long_name = "ensure-time",
                .gated = true,
                .description = "Fail tests that run over their critical time limit"},
    option_spec{.id = option_id::shuffle,
                .long_name = "shuffle",
                .gated = true,
                .variable = "HARNESS_SHUFFLE",
                .description = "Start the tests in a random order"},
    option_spec{.id = option_id::shuffle_seed,
                .long_name = "shuffle-seed",
                .value_name = "SEED",
                .gated = true,
                .variable = "HARNESS_SHUFFLE_SEED",
                .description = "Start the tests in the order that SEED gives; implies --shuffle"},
    option_spec{.id = option_id::nocapture,
                .long_name = "nocapture",
                .hidden = true,
                .description = "Same as --no-capture"},
};

// Also the length of the parser's per-option array, so that every option_id has a slot there.
inline constexpr std::size_t option_count = option_table.size();

// Gives the position of `id` in option_table and in arrays of option_count elements.
constexpr std::size_t index_of(option_id id) {
  return static_cast<std::size_t>(id);
}

/// The environment variable of option `id` (see option_spec::variable).
constexpr std::string_view variable_of(option_id id) {
  // Indexes directly instead of searching, which is right only while the assertion below holds.
  return option_table[index_of(id)].variable;
}

// The parser indexes its findings by option_id; that needs the table in enumeration order.
static_assert([] {
  // Swapping two entries, say `quiet` and `exact`, stops the build here: position 10 would hold id
  // 11. Otherwise one option's lookups would silently read the other's entry.
  for (std::size_t i = 0; i < option_count; ++i) {
    if (index_of(option_table[i].id) != i) {
      return false;
    }
  }
  return true;
}());

}  // namespace harness::impl
