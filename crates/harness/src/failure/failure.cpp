#include "failure/failure.hpp"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <thread>

#include "events/outcome_rules.hpp"
#include "harness/check.hpp"
#include "platform/os_error_text.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {
std::atomic<bool> backtraces_on{false};
std::atomic<bool> note_pending{true};

constexpr std::string_view backtrace_note =
    "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";

// Static initialisation runs on the main thread.
const std::thread::id main_thread = std::this_thread::get_id();

std::string_view name_of_thread_without_test() {
  return std::this_thread::get_id() == main_thread ? "main" : "<unnamed>";
}

/// A failure on a thread that belongs to no test (the main thread outside the run, a std::thread
/// that a test started itself) has no test to fail: it is reported on standard error and ends
/// the process as a failure of the harness would, instead of an abort without a word.
[[noreturn]] void end_run_with(std::string_view message, const source_location& where,
                               const std::vector<std::string>& backtrace,
                               const std::vector<std::string>& context) {
  std::string report = failure_report(name_of_thread_without_test(), platform::current_thread_id(),
                                      where, message, &backtrace, &context);
  report += "note: this thread belongs to no test, so its failure ends the run\n";
  (void)platform::write_all(platform::stream::standard_error, report);
  // _Exit runs no atexit or at_quick_exit handlers, so the exit hook that crash_guard registers
  // does not report the same end a second time.
  std::_Exit(failure_exit_status);
}

// The skip count holds only while raise_failure and record_failure call this directly; a helper in
// between would show up in the trace.
std::vector<std::string> backtrace_if_enabled() {
  // Skips this function and the one that records or raises the failure.
  return backtraces_enabled() ? platform::capture_backtrace(2) : std::vector<std::string>{};
}

}  // namespace

void configure_failure_reports(bool backtraces) noexcept {
  backtraces_on.store(backtraces);
  note_pending.store(true);
}

bool backtraces_enabled() noexcept {
  return backtraces_on.load();
}

bool backtrace_note_pending() noexcept {
  return note_pending.load();
}

void set_backtrace_note_pending(bool pending) noexcept {
  note_pending.store(pending);
}

bool take_backtrace_note() noexcept {
  // Reading and clearing in one step means that just one of several racing threads sees true.
  return note_pending.exchange(false);
}

std::string_view backtrace_note_line() noexcept {
  return backtrace_note;
}

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           const source_location& where, std::string_view message,
                           const std::vector<std::string>* backtrace,
                           const std::vector<std::string>* context, std::string_view sections) {
  std::string report = "\nthread '";
  report.append(thread_name);
  report += "' (" + std::to_string(thread_id) + ") failed at ";
  report += platform::native_path(where.file);
  report += ':' + std::to_string(where.line) + ':' + std::to_string(where.column) + ":\n";
  report.append(message);
  report += '\n';
  if (!sections.empty()) {
    report += "section: ";
    report.append(sections);
    report += '\n';
  }
  if (context != nullptr) {
    for (const std::string& line : *context) {
      report += "context: " + line + '\n';
    }
  }
  if (backtraces_enabled()) {
    report += "stack backtrace:\n";
    if (backtrace == nullptr || backtrace->empty()) {
      report += "   (unavailable: the failure did not come from a harness check)\n";
    } else {
      for (std::size_t i = 0; i < backtrace->size(); ++i) {
        report += (i < 10 ? "   " : "  ") + std::to_string(i) + ": " + (*backtrace)[i] + '\n';
      }
    }
  } else if (note_pending.exchange(false)) {
    report.append(backtrace_note);
  }
  return report;
}

void write_failure_report(std::string_view report) {
  test_context* context = thread_test_context();
  // With capture off, the report goes straight to standard error even when the thread has a test.
  if (context != nullptr && context->capturing) {
    context->append(report);
  } else {
    (void)platform::write_all(platform::stream::standard_error, report);
  }
}

void report_main_thread_failure(std::string_view message, source_location where) {
  (void)platform::write_all(
      platform::stream::standard_error,
      failure_report("main", platform::current_thread_id(), where, message, nullptr));
}

std::uint64_t report_test_failure(test_context& test, failure_kind kind, std::string_view message,
                                  const source_location& where,
                                  const std::vector<std::string>* backtrace,
                                  const std::vector<std::string>* context, failure_flow flow) {
  const std::string report = failure_report(test.test->name, platform::current_thread_id(), where,
                                            message, backtrace, context, test.section_path());
  if (flow == failure_flow::unwinds && std::uncaught_exceptions() > 0) {
    // Thrown from a destructor while another exception unwinds, this ends the process
    // (std::terminate): the report goes where it is seen whatever is captured.
    (void)platform::write_all(platform::stream::standard_error, report);
  } else {
    write_failure_report(report);
  }
  return test.note_failure(kind, message, where, flow);
}

namespace {

/// A failed check or expect on the calling thread: reported and noted on its test, or the end of
/// the run on a thread of no test.
std::uint64_t check_failed(std::string_view message, const source_location& where,
                           const std::vector<std::string>& backtrace, failure_flow flow) {
  const std::vector<std::string> context = context_lines();
  test_context* test = thread_test_context();
  if (test == nullptr || test->test == nullptr) {
    end_run_with(message, where, backtrace, context);
  }
  return report_test_failure(*test, failure_kind::check, message, where, &backtrace, &context,
                             flow);
}

}  // namespace

[[noreturn]] void raise_failure(std::string message, source_location where) {
  test_failure failure;
  failure.backtrace = backtrace_if_enabled();
  failure.id = check_failed(message, where, failure.backtrace, failure_flow::unwinds);
  failure.message = std::move(message);
  failure.where = where;
  throw failure;
}

[[noreturn]] void raise_failure_message(std::string_view message, source_location where) {
  raise_failure(std::string(message), where);
}

bool record_failure(std::string_view message, source_location where) {
  (void)check_failed(message, where, backtrace_if_enabled(), failure_flow::goes_on);
  return false;
}

[[noreturn]] void raise_false_condition(source_location where) {
  raise_failure("check failed: the condition is false", where);
}

bool record_false_condition(source_location where) {
  return record_failure("expect failed: the condition is false", where);
}

[[noreturn]] void raise_skip(std::string reason) {
  // Nothing is reported or recorded here: the reason travels inside the exception alone.
  throw test_skipped{std::move(reason)};
}

}  // namespace harness::impl
