#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "events/events.hpp"
#include "report/cut_short.hpp"
#include "report/report_settings.hpp"
#include "text/sink.hpp"

// What the pretty and terse formats share: their bookkeeping of results and the pieces of text
// that both print.
namespace harness::impl {

/// A closing section as far as the run has got, rendered as tests finish, so that a run cut short
/// can still write it without allocating.
struct section_draft {
  /// "---- NAME stdout ----" blocks of the tests with output, in report order.
  std::string blocks{};
  /// Every test of the section, in name order.
  std::vector<std::string_view> names{};

  /// The test's output block, or one per try of a test that ran again (the last try's only with
  /// `last_try`), and its name.
  void add(const test_record& record, bool last_try = true);

 private:
  void add_block(const test_record& record, const std::string& output, std::string_view which);
};

/// The finished tests that the closing sections list, and the counts of the summary.
struct result_lists {
  section_draft successes{};  // only under --show-output, the one section that uses it
  section_draft failures{};
  section_draft time_failures{};
  section_draft flaky{};  // passed on a later try (HARNESS_RETRIES)
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;  // from the run's start

  void remember(const test_record& record, const report_settings& settings);
};

enum class colour : unsigned char { green, red, yellow };

/// `word` wrapped in an ANSI colour sequence when `enabled`.
std::string coloured(std::string_view word, colour c, bool enabled);

/// `coloured`, written to `out`.
void put_coloured(text::sink out, std::string_view word, colour c, bool enabled);

/// "\nrunning N tests\n", with the shuffle seed when there is one.
std::string header_text(const run_started& started);

/// The outcome as the pretty format prints it: "ok", "FAILED", "ignored, why", ...; after
/// retries "ok (flaky: passed on try N)" or "FAILED (N tries)".
std::string outcome_text(const test_record& record, const report_settings& settings);

/// "test NAME has been running for over N seconds\n".
std::string long_running_text(const test_long_running& warning, const report_settings& settings);

/// The "successes" / "failures" sections that apply, then the summary line.
void put_closing_text(text::sink out, const run_finished& finished, const report_settings& settings,
                      const result_lists& results);

/// The closing sections and the summary of a run cut short, from what `results` kept: the blamed
/// tests are failures with their cause as note; the run failed.
void put_cut_short_closing(text::sink out, const report_settings& settings,
                           const result_lists& results, const cut_short_run& run);

}  // namespace harness::impl
