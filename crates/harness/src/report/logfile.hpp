#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "report/events.hpp"

// The `--logfile PATH` writer: one line per finished test, "OUTCOME NAME", where OUTCOME is "ok",
// "failed", "ignored", or "failed: MESSAGE" / "ignored: MESSAGE" when the record carries one.
namespace harness::impl {

/// A failed open or write of the log file.
struct logfile_error {
  int os_code = 0;
  std::string message;  // the system's description of `os_code`
};

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

struct logfile {
  std::unique_ptr<std::FILE, file_closer> file;

  /// Writes the record's line and flushes it, so that the file is complete up to the last
  /// finished test even if the process dies.
  std::optional<logfile_error> append(const test_record& record);
};

/// Creates or truncates the file at `path` (UTF-8).
std::variant<logfile, logfile_error> open_logfile(std::string_view path);

/// The line `append` writes for `record`, line feed included.
std::string logfile_line(const test_record& record);

}  // namespace harness::impl
