#pragma once

#include <string>
#include <variant>
#include <vector>

#include "events/events.hpp"
#include "plan/run_plan.hpp"
#include "report/console_text.hpp"
#include "report/cut_short.hpp"
#include "text/sink.hpp"

namespace harness::impl {

// Each reporter turns events into text appended to `out`; whoever holds the reporter writes `out`
// after every event, so reporters never touch streams or threads and can be tested on a fixed list
// of events. A run cut short (see cut_short.hpp) is finished by `cut_short`, which writes what the
// report still owes from the state kept so far, allocating nothing; a `test_crashed` event given
// to `handle` does the same into `out`.

struct pretty_reporter {
  const run_plan* plan = nullptr;
  /// The test whose line was begun by its start event and awaits its outcome.
  const test_descriptor* line_open_for = nullptr;
  result_lists results{};
  void handle(const event& e, std::string& out);
  void cut_short(const cut_short_run& run, text::sink out);
};

struct terse_reporter {
  const run_plan* plan = nullptr;
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t row_length = 0;
  result_lists results{};
  void handle(const event& e, std::string& out);
  void cut_short(const cut_short_run& run, text::sink out);
};

/// JSON Lines: one object per event, written as the event arrives.
struct json_reporter {
  const run_plan* plan = nullptr;
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;
  void handle(const event& e, std::string& out);
  void cut_short(const cut_short_run& run, text::sink out);
};

/// JUnit XML: the root element carries totals, so the whole document is written at the end; the
/// test cases are rendered as they finish.
struct junit_reporter {
  const run_plan* plan = nullptr;
  std::string cases{};
  std::size_t total = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
  void handle(const event& e, std::string& out);
  void cut_short(const cut_short_run& run, text::sink out);
};

/// The JUnit classname of a test declared in `source_file`: the path without its extension, its
/// parts joined with dots whichever separator it uses; "test" when there is no path.
std::string junit_class_name(std::string_view source_file);

/// The same as an XML attribute value, written to `out`.
void put_junit_class_name(std::string_view source_file, text::sink out);

/// The deprecated --logfile: one outcome line per finished test.
struct logfile_reporter {
  void handle(const event& e, std::string& out);
  void cut_short(const cut_short_run& run, text::sink out);
};

using reporter =
    std::variant<pretty_reporter, terse_reporter, json_reporter, junit_reporter, logfile_reporter>;

/// The reporter of the plan's format, which writes to standard output.
reporter make_reporter(const run_plan& plan);

inline void report(reporter& to, const event& e, std::string& out) {
  std::visit([&](auto& r) { r.handle(e, out); }, to);
}

inline void report_cut_short(reporter& to, const cut_short_run& run, text::sink out) {
  std::visit([&](auto& r) { r.cut_short(run, out); }, to);
}

/// `handle` of a `test_crashed` event: the run cut short by it, with no time known.
template <class Reporter>
void handle_crash(Reporter& reporter, const test_crashed& crashed, std::string& out) {
  test_crashed blamed = crashed;
  reporter.cut_short({.blamed = {&blamed, blamed.test != nullptr ? 1u : 0u}, .elapsed = {}},
                     text::string_sink(out));
}

}  // namespace harness::impl
