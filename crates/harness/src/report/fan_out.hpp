#pragma once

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
  /// stop. A file that cannot be written is reported once and dropped; see `failed`.
  bool deliver(const event& e);

  /// The same for a crash, on the crashing thread: buffers reserved beforehand and the plain
  /// write calls, so that the console formats allocate nothing.
  void deliver_crash(const test_crashed& e) noexcept;

  /// Whether some channel lost output (its error is reported); the run then fails.
  [[nodiscard]] bool failed() const noexcept { return output_failed_ || file_failed_; }

 private:
  bool write(channel& to, const std::string& text);

  std::vector<channel> channels_;
  std::string text_;
  std::string crash_text_;
  bool output_failed_ = false;
  bool file_failed_ = false;
};

}  // namespace harness::impl
