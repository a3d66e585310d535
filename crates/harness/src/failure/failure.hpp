#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "capture/context.hpp"
#include "harness/source_location.hpp"

namespace harness::impl {

/// What a failing check throws to stop its test's thread. Deliberately not a std::exception, so
/// that a test's own `catch (const std::exception&)` does not swallow it. Its report is already
/// written and the failure recorded on the test when it is thrown.
struct test_failure {
  std::string message;
  source_location where;
  std::vector<std::string> backtrace;  // empty unless backtraces are on
  std::uint64_t id = 0;                // the test's count of it, see test_context::raise_check
};

/// What `harness::skip` throws to end its test as ignored.
struct test_skipped {
  std::string reason;
};

/// A failed print as the failure it causes: "failed printing to stdout: ..." at the print.
test_failure failure_of(const print_failure& failed);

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
/// line "context: ..." for each harness::context (outermost first), then either the backtrace
/// (when on) or, for the first report of the run only, a note saying how to get one.
std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           const source_location& where, std::string_view message,
                           const std::vector<std::string>* backtrace,
                           const std::vector<std::string>* context = nullptr);

/// Writes a report made on the calling thread where its output goes: into its test's capture, or
/// to standard error.
void write_failure_report(std::string_view report);

/// Writes the failure report of the main thread to standard error.
void report_main_thread_failure(std::string_view message,
                                source_location where = source_location::current());

}  // namespace harness::impl
