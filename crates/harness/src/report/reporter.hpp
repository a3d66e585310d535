#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "events/events.hpp"
#include "plan/run_plan.hpp"
#include "report/console_text.hpp"
#include "report/cut_short.hpp"
#include "report/report_settings.hpp"
#include "text/sink.hpp"

namespace harness::impl {

// Each reporter answers every event type with an `on` overload that writes text to a sink;
// whoever holds the reporter writes that text after every event, so reporters never touch streams
// or threads and can be tested on a fixed list of events. A run cut short (see cut_short.hpp)
// reaches them as a `cut_short_run`, which they finish from the state kept so far, allocating
// nothing. An event type without an answer in some reporter does not compile (see `handle`).

struct pretty_reporter {
  report_settings settings{};
  /// The test whose line was begun by its start event and awaits its outcome.
  const test_descriptor* line_open_for = nullptr;
  result_lists results{};
  void on(const tests_listed& listed, text::sink out);
  void on(const run_started& started, text::sink out);
  void on(const test_started& started, text::sink out);
  void on(const test_long_running& warning, text::sink out);
  void on(const test_finished& finished, text::sink out);
  void on(const cut_short_run& run, text::sink out);
  void on(const run_finished& done, text::sink out);
};

struct terse_reporter {
  report_settings settings{};
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t row_length = 0;
  result_lists results{};
  void on(const tests_listed& listed, text::sink out);
  void on(const run_started& started, text::sink out);
  void on(const test_started& /*started*/, text::sink /*out*/) {}
  void on(const test_long_running& warning, text::sink out);
  void on(const test_finished& finished, text::sink out);
  void on(const cut_short_run& run, text::sink out);
  void on(const run_finished& finished, text::sink out);
};

/// JSON Lines: one object per event, written as the event arrives.
struct json_reporter {
  report_settings settings{};
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t filtered_out = 0;
  void on(const tests_listed& listed, text::sink out);
  void on(const run_started& started, text::sink out);
  void on(const test_started& started, text::sink out);
  void on(const test_long_running& warning, text::sink out);
  void on(const test_finished& finished, text::sink out);
  void on(const cut_short_run& run, text::sink out);
  void on(const run_finished& done, text::sink out);
};

/// JUnit XML: the root element carries totals, so the whole document is written at the end; the
/// test cases are rendered as they finish.
struct junit_reporter {
  report_settings settings{};
  std::string cases{};
  std::size_t total = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
  void on(const tests_listed& listed, text::sink out);
  void on(const run_started& /*started*/, text::sink /*out*/) {}
  void on(const test_started& /*started*/, text::sink /*out*/) {}
  void on(const test_long_running& /*warning*/, text::sink /*out*/) {}
  void on(const test_finished& finished, text::sink out);
  void on(const cut_short_run& run, text::sink out);
  void on(const run_finished& done, text::sink out);
};

/// The JUnit classname of a test declared in `source_file`: the path without its extension, its
/// parts joined with dots whichever separator it uses; "test" when there is no path.
std::string junit_class_name(std::string_view source_file);

/// The same as an XML attribute value, written to `out`.
void put_junit_class_name(std::string_view source_file, text::sink out);

/// The deprecated --logfile: one outcome line per finished test.
struct logfile_reporter {
  void on(const tests_listed& /*listed*/, text::sink /*out*/) {}
  void on(const run_started& /*started*/, text::sink /*out*/) {}
  void on(const test_started& /*started*/, text::sink /*out*/) {}
  void on(const test_long_running& /*warning*/, text::sink /*out*/) {}
  void on(const test_finished& finished, text::sink out);
  void on(const cut_short_run& run, text::sink out);
  void on(const run_finished& /*done*/, text::sink /*out*/) {}
};

using reporter =
    std::variant<pretty_reporter, terse_reporter, json_reporter, junit_reporter, logfile_reporter>;

/// What the reporters read of `plan`.
report_settings settings_of(const run_plan& plan);

/// The reporter of the plan's format, which writes to standard output.
reporter make_reporter(const run_plan& plan);

/// Hands `e` to the reporter's answer to its type. A `test_crashed` is the run cut short by that
/// test, its time unknown here (the fan-out, which knows it, cuts runs short itself).
template <class Reporter>
void handle(Reporter& to, const event& e, text::sink out) {
  std::visit(
      [&](const auto& happened) {
        if constexpr (std::is_same_v<std::decay_t<decltype(happened)>, test_crashed>) {
          to.on(cut_short_by(happened, {}), out);
        } else {
          to.on(happened, out);
        }
      },
      e);
}

/// `handle`, appending to `out`.
template <class Reporter>
void handle(Reporter& to, const event& e, std::string& out) {
  handle(to, e, text::string_sink(out));
}

inline void report(reporter& to, const event& e, text::sink out) {
  std::visit([&](auto& r) { handle(r, e, out); }, to);
}

inline void report(reporter& to, const cut_short_run& run, text::sink out) {
  std::visit([&](auto& r) { r.on(run, out); }, to);
}

}  // namespace harness::impl
