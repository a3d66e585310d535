#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/options.hpp"
#include "report/events.hpp"

namespace harness::impl {

// Each reporter turns events into text appended to `out`; the caller writes `out` to standard
// output after every event, so reporters never touch streams or threads and can be tested on a
// fixed list of events.

struct pretty_reporter {
  report_settings settings;
  /// The test whose line was begun by its start event and awaits its outcome.
  const test_descriptor* line_open_for = nullptr;
  std::vector<test_record> successes{};
  std::vector<test_record> failures{};
  std::vector<test_record> time_failures{};
  void handle(const event& e, std::string& out);
};

struct terse_reporter {
  report_settings settings;
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t row_length = 0;
  std::vector<test_record> successes{};
  std::vector<test_record> failures{};
  std::vector<test_record> time_failures{};
  void handle(const event& e, std::string& out);
};

struct json_reporter {
  report_settings settings;
  void handle(const event& e, std::string& out);
};

/// Buffers the whole run: the root element carries totals.
struct junit_reporter {
  report_settings settings;
  std::vector<test_record> records{};
  void handle(const event& e, std::string& out);
  /// Set once the document is out, so that a later crash does not write a second one.
  bool document_written = false;
};

using reporter = std::variant<pretty_reporter, terse_reporter, json_reporter, junit_reporter>;

reporter make_reporter(report_format format, const report_settings& settings);

/// Whether a crash must add to standard output to keep this format's report usable.
inline bool completes_after_crash(const reporter& r) {
  return std::holds_alternative<json_reporter>(r) || std::holds_alternative<junit_reporter>(r);
}

/// What a crash of `crashed` adds to standard output so that the report stays usable; empty for
/// the console formats.
std::string crash_completion_text(const reporter& from, const test_descriptor& crashed,
                                  const std::string& output);

inline void report(reporter& to, const event& e, std::string& out) {
  std::visit([&](auto& r) { r.handle(e, out); }, to);
}

}  // namespace harness::impl
