#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/signals.hpp"
#include "capture/test_state.hpp"
#include "harness/source_location.hpp"

namespace harness::impl {

/// Turns backtraces on or off for the failure reports of this run, and re-arms the one-time
/// note that tells how to turn them on.
void configure_failure_reports(bool backtraces) noexcept;
bool backtraces_enabled() noexcept;

/// Whether the one-time note on backtraces is still to be written. A run in isolation carries it
/// between its processes, so that the run as a whole writes it once.
bool backtrace_note_pending() noexcept;
void set_backtrace_note_pending(bool pending) noexcept;
/// Marks the note written; true when it was still pending (the caller's report keeps it).
bool take_backtrace_note() noexcept;
/// The note's line, as a failure report carries it.
std::string_view backtrace_note_line() noexcept;

/// The failure report of a thread: an empty line, the thread and location line, the message, a
/// line "section: a / b" when the test is in sections, a line "context: ..." for each
/// harness::context (outermost first), then either the backtrace (when on) or, for the first
/// report of the run only, a note saying how to get one.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           const source_location& where, std::string_view message,
                           const std::vector<std::string>* backtrace,
                           const std::vector<std::string>* context = nullptr,
                           std::string_view sections = {});

/// Writes a report made on the calling thread where its output goes: into its test's capture, or
/// to standard error.
void write_failure_report(std::string_view report);

/// The one way a failure on a test's thread is told: its report goes where the thread's output
/// goes (standard error for a check thrown while another exception unwinds, which will end the
/// process), then it is noted on `test`. Returns the id of test_context::note_failure.
std::uint64_t report_test_failure(test_context& test, failure_kind kind, std::string_view message,
                                  const source_location& where,
                                  const std::vector<std::string>* backtrace,
                                  const std::vector<std::string>* context,
                                  failure_flow flow = failure_flow::goes_on);

/// Writes the failure report of the main thread to standard error.
void report_main_thread_failure(std::string_view message,
                                source_location where = source_location::current());

}  // namespace harness::impl
