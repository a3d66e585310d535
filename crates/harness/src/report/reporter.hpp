#pragma once

#include <string>
#include <variant>
#include <vector>

#include "events/events.hpp"
#include "plan/run_plan.hpp"
#include "report/console_text.hpp"

namespace harness::impl {

// Each reporter turns events into text appended to `out`; whoever holds the reporter writes `out`
// after every event, so reporters never touch streams or threads and can be tested on a fixed list
// of events. A `test_crashed` event may arrive on another thread while the main thread handles an
// event: reporters only read their state for it.

struct pretty_reporter {
  const run_plan* plan = nullptr;
  /// The test whose line was begun by its start event and awaits its outcome.
  const test_descriptor* line_open_for = nullptr;
  result_lists results{};
  void handle(const event& e, std::string& out);
};

struct terse_reporter {
  const run_plan* plan = nullptr;
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t row_length = 0;
  result_lists results{};
  void handle(const event& e, std::string& out);
};

/// JSON Lines: one object per event, written as the event arrives.
struct json_reporter {
  const run_plan* plan = nullptr;
  void handle(const event& e, std::string& out);
};

/// JUnit XML: the root element carries totals, so the whole document is written at the end.
struct junit_reporter {
  const run_plan* plan = nullptr;
  std::vector<test_record> records{};
  void handle(const event& e, std::string& out);
};

/// The JUnit classname of a test declared in `source_file`: the path without its extension, its
/// parts joined with dots whichever separator it uses; "test" when there is no path.
std::string junit_class_name(std::string_view source_file);

/// The deprecated --logfile: one outcome line per finished test.
struct logfile_reporter {
  void handle(const event& e, std::string& out);
};

using reporter =
    std::variant<pretty_reporter, terse_reporter, json_reporter, junit_reporter, logfile_reporter>;

/// The reporter of the plan's format, which writes to standard output.
reporter make_reporter(const run_plan& plan);

inline void report(reporter& to, const event& e, std::string& out) {
  std::visit([&](auto& r) { r.handle(e, out); }, to);
}

}  // namespace harness::impl
