/*
 * Describes the command line as constant data: one row per option, holding its spellings, its
 * value, its restrictions and its help text. An option's id doubles as its row number, so a lookup
 * by id is plain indexing with no search. A compile-time check at the end ties the two orders
 * together and stops the build when they drift apart. Everything is inline or constexpr, so the
 * header can be included from several sources.
 */
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace harness::impl {

// The numeric values are row positions in option_table, counted from 0, so none may be assigned by
// hand. A new option needs its enumerator and its row inserted at the same position.
enum class option_id : unsigned char {
  include_ignored,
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
  color,
  format,
  show_output,
  // The one option without a long name. Its own row is not gated, since it is what unlocks the
  // gated ones.
  unstable,
  force_run_in_process,
  isolate,
  exclude_should_fail,
  fail_fast,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  // A row holds a single long name, so this second spelling of no_capture needs an id and a hidden
  // row of its own.
  nocapture,
};

/// One option of the command line; the parser and the usage text both read this table, so the
/// usage text cannot forget an option the parser accepts.
struct option_spec {
  option_id id;
  char short_name;              // '\0' when the option has no short form
  // Stored without the leading dashes.
  std::string_view long_name;   // empty when the option has no long form
  // Being non-empty marks an option that takes a value; the text is a placeholder such as "PATH"
  // or the choices themselves, such as "auto|always|never".
  std::string_view value_name;  // empty for a flag
  // True for skip alone, whose filters add up.
  bool repeatable;
  // Covers the option as a whole, not single values: format is ungated here although its json and
  // junit values are gated, which its row can only say in the description.
  bool gated;   // accepted only with -Z unstable-options
  bool hidden;  // accepted but left out of the usage text
  std::string_view description;
};

// The order of the usage text: the everyday options, then the gated ones, then hidden ones.
inline constexpr std::array option_table{
    option_spec{option_id::include_ignored, '\0', "include-ignored", "", false, false, false,
                "Run ignored tests as well"},
    option_spec{option_id::ignored, '\0', "ignored", "", false, false, false,
                "Run only the ignored tests"},
    option_spec{option_id::test, '\0', "test", "", false, false, false,
                "With --bench, run the tests as well"},
    option_spec{option_id::bench, '\0', "bench", "", false, false, false,
                "Run benchmarks instead of tests; tests are then reported as ignored"},
    option_spec{option_id::list, '\0', "list", "", false, false, false,
                "List the selected tests instead of running them"},
    option_spec{option_id::help, 'h', "help", "", false, false, false, "Print this text and stop"},
    option_spec{option_id::logfile, '\0', "logfile", "PATH", false, false, false,
                "Deprecated: also write one outcome line per finished test to PATH"},
    option_spec{option_id::no_capture, '\0', "no-capture", "", false, false, false,
                "Let tests print straight to the console instead of capturing their output"},
    option_spec{option_id::test_threads, '\0', "test-threads", "N_THREADS", false, false, false,
                "Number of tests run at the same time"},
    option_spec{option_id::skip, '\0', "skip", "FILTER", true, false, false,
                "Drop tests whose names contain FILTER; may be given more than once"},
    option_spec{option_id::quiet, 'q', "quiet", "", false, false, false,
                "Terse report, one mark per test (unless --format says otherwise)"},
    option_spec{option_id::exact, '\0', "exact", "", false, false, false,
                "Filters and skips must equal a whole test name"},
    option_spec{option_id::color, '\0', "color", "auto|always|never", false, false, false,
                "When to colour the outcome words (default: auto, only on a console)"},
    option_spec{option_id::format, '\0', "format", "pretty|terse|json|junit", false, false, false,
                "Report format (default: pretty); json and junit are gated"},
    option_spec{option_id::show_output, '\0', "show-output", "", false, false, false,
                "Also show the captured output of passing tests"},
    option_spec{option_id::unstable, 'Z', "", "unstable-options", false, false, false,
                "Allow the gated options below (development builds only)"},
    option_spec{option_id::force_run_in_process, '\0', "force-run-in-process", "", false, true,
                false, "Run every test inside the harness's own process"},
    option_spec{option_id::isolate, '\0', "isolate", "", false, true, false,
                "Run each test in a process of its own: a crash or a hang fails only that test"},
    option_spec{option_id::exclude_should_fail, '\0', "exclude-should-fail", "", false, true, false,
                "Leave out tests that are expected to fail"},
    option_spec{option_id::fail_fast, '\0', "fail-fast", "", false, true, false,
                "Start no further test after the first failure"},
    option_spec{option_id::report_time, '\0', "report-time", "", false, true, false,
                "Show how long each test took"},
    option_spec{option_id::ensure_time, '\0', "ensure-time", "", false, true, false,
                "Fail tests that run over their critical time limit"},
    option_spec{option_id::shuffle, '\0', "shuffle", "", false, true, false,
                "Start the tests in a random order"},
    option_spec{option_id::shuffle_seed, '\0', "shuffle-seed", "SEED", false, true, false,
                "Start the tests in the order that SEED gives; implies --shuffle"},
    option_spec{option_id::nocapture, '\0', "nocapture", "", false, false, true,
                "Same as --no-capture"},
};

// Follows the table by itself when a row is added, so arrays sized by it have a slot for each
// row's id.
inline constexpr std::size_t option_count = option_table.size();

// A scoped enum does not convert to an integer implicitly, so the cast is kept in this one place.
constexpr std::size_t index_of(option_id id) {
  return static_cast<std::size_t>(id);
}

// The parser indexes its findings by option_id; that needs the table in enumeration order.
static_assert([] {
  for (std::size_t i = 0; i < option_count; ++i) {
    // If the rows of ignored and test were swapped, i = 1 would find option_id::test, whose index
    // is 2, and compilation would fail.
    if (index_of(option_table[i].id) != i) {
      return false;
    }
  }
  return true;
}());

}  // namespace harness::impl
