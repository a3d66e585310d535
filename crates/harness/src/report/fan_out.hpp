#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events/events.hpp"
#include "report/reporter.hpp"

namespace harness::impl {

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

/// One consumer of a run's events: a reporter and where its text goes.
struct channel {
  reporter format;
  /// Standard output when absent.
  std::unique_ptr<std::FILE, file_closer> file{};
  /// The file's path and what it holds, for the message when it cannot be written.
  std::string path{};
  std::string_view what = "log file";
  bool broken = false;
};

/// Writes `text` to standard output; false after reporting a failure as the report's write error
/// ("error: io error when listing tests: ...").
bool write_to_standard_output(std::string_view text);

/// Hands every event to every channel, in order, and writes what each reporter returns.
class fan_out {
 public:
  explicit fan_out(std::vector<channel> channels);

  /// False once standard output could not be written: the error is reported and the run must
  /// stop; the files still get every event, so that they are complete. A file that cannot be
  /// written is reported once and dropped; see `failed`.
  bool deliver(const event& e);

  /// Ends the run early on the calling thread, possibly inside a signal handler: every channel
  /// finishes its report (see cut_short.hpp) with plain write calls, allocating nothing and taking
  /// no lock. A `crashed` without a test blames the tests running at the time. Waits for the main
  /// thread to finish the event it is delivering; after this, `deliver` never returns.
  void deliver_crash(const test_crashed& crashed) noexcept;

  /// Whether some channel lost output (its error is reported); the run then fails.
  [[nodiscard]] bool failed() const noexcept { return output_failed_ || file_failed_; }

 private:
  enum state : int { idle, delivering, ended };

  bool write(channel& to, const std::string& text);
  void track(const event& e);
  void cut_short(const test_crashed& crashed) noexcept;

  std::vector<channel> channels_;
  std::string text_;
  bool output_failed_ = false;
  bool file_failed_ = false;
  std::atomic<int> state_{idle};
  std::chrono::steady_clock::time_point started_{std::chrono::steady_clock::now()};
  /// Tests started and not yet finished, and room to blame each of them when a thread of no test
  /// ends the run (a crashed test is blamed as it comes, not copied).
  std::vector<const test_descriptor*> running_;
  std::vector<test_crashed> blamed_;
  /// Where a cut-short report is gathered before each write call.
  std::array<char, 16 * 1024> raw_{};
};

}  // namespace harness::impl
