#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/events.hpp"

// Pieces that the pretty and terse formats share.
namespace harness::impl {

enum class colour : unsigned char { green, red, yellow };

/// `word` wrapped in an ANSI colour sequence when `enabled`.
std::string coloured(std::string_view word, colour c, bool enabled);

/// "\nrunning N tests\n", with the shuffle seed when there is one.
std::string header_text(const run_started& started);

/// The outcome as the pretty format prints it: "ok", "FAILED", "ignored, why", ...
std::string outcome_text(const test_record& record, const report_settings& settings);

/// "test NAME has been running for over N seconds\n".
std::string long_running_text(const test_long_running& warning, const report_settings& settings);

/// A results section: captured output blocks in report order, then the names in name order.
std::string results_section(std::string_view heading, const std::vector<test_record>& records);

/// The "successes" / "failures" sections that apply, then the summary line.
std::string closing_text(const run_finished& finished, const report_settings& settings,
                         const std::vector<test_record>& successes,
                         const std::vector<test_record>& failures,
                         const std::vector<test_record>& time_failures);

/// Bytes that are not valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

/// Seconds with `decimals` decimals, e.g. "0.25".
std::string seconds_text(std::chrono::nanoseconds duration, int decimals);

}  // namespace harness::impl
