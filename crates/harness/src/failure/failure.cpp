#include "failure/failure.hpp"

#include <atomic>

#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "text/os_error.hpp"

namespace harness::impl {

namespace {
std::atomic<bool> backtraces_on{false};
std::atomic<bool> note_pending{true};

constexpr std::string_view backtrace_note =
    "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";
}  // namespace

test_failure failure_of(const print_failure& failed) {
  return test_failure{
      .message = std::string("failed printing to ") + failed.stream_name + ": " +
                 text::describe(failed.error),
      .where = failed.where,
      .backtrace = failed.backtrace,
  };
}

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

std::string failure_report(std::string_view thread_name, std::uint64_t thread_id,
                           const source_location& where, std::string_view message,
                           const std::vector<std::string>* backtrace) {
  std::string report = "\nthread '";
  report.append(thread_name);
  report += "' (" + std::to_string(thread_id) + ") failed at ";
  report += platform::native_path(where.file);
  report += ':' + std::to_string(where.line) + ':' + std::to_string(where.column) + ":\n";
  report.append(message);
  report += '\n';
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

[[noreturn]] void raise_failure(std::string message, source_location where) {
  test_failure failure{.message = std::move(message), .where = where, .backtrace = {}};
  if (backtraces_enabled()) {
    failure.backtrace = platform::capture_backtrace(1);
  }
  throw failure;
}

[[noreturn]] void raise_failure_message(std::string_view message, source_location where) {
  raise_failure(std::string(message), where);
}

[[noreturn]] void raise_skip(std::string reason) {
  throw test_skipped{std::move(reason)};
}

}  // namespace harness::impl
