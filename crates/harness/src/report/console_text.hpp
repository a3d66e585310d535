#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "events/events.hpp"
#include "plan/run_plan.hpp"

// What the pretty and terse formats share: their bookkeeping of results and the pieces of text
// that both print.
namespace harness::impl {

/// The finished tests that the closing sections list, in report order.
struct result_lists {
  std::vector<test_record> successes{};  // only under --show-output, the one section that uses it
  std::vector<test_record> failures{};
  std::vector<test_record> time_failures{};
  std::vector<test_record> flaky{};  // passed on a later try (HARNESS_RETRIES)

  void remember(const test_record& record, const run_plan& plan);
};

enum class colour : unsigned char { green, red, yellow };

/// `word` wrapped in an ANSI colour sequence when `enabled`.
std::string coloured(std::string_view word, colour c, bool enabled);

/// "\nrunning N tests\n", with the shuffle seed when there is one.
std::string header_text(const run_started& started);

/// The outcome as the pretty format prints it: "ok", "FAILED", "ignored, why", ...; after
/// retries "ok (flaky: passed on try N)" or "FAILED (N tries)".
std::string outcome_text(const test_record& record, const run_plan& plan);

/// "test NAME has been running for over N seconds\n".
std::string long_running_text(const test_long_running& warning, const run_plan& plan);

/// The "successes" / "failures" / "flaky" sections that apply, then the summary line.
std::string closing_text(const run_finished& finished, const run_plan& plan,
                         const result_lists& results);

}  // namespace harness::impl
