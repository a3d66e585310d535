#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "harness/descriptor.hpp"

namespace harness::impl {

enum class outcome : unsigned char { passed, failed, ignored, time_limit_failed };

/// A finished test as the reports see it.
struct test_record {
  const test_descriptor* test = nullptr;
  outcome result = outcome::passed;
  /// The ignore message of an ignored test, or the harness's own note on a failed one; may be
  /// empty.
  std::string message;
  /// Everything the test printed while captured (empty with capture off).
  std::string output;
  /// Wall time of the test; reports print it only when timing is on.
  std::chrono::nanoseconds duration{};
};

struct run_started {
  std::size_t test_count = 0;
  std::optional<std::uint64_t> shuffle_seed;
};

struct test_started {
  const test_descriptor* test = nullptr;
};

struct test_long_running {
  const test_descriptor* test = nullptr;
};

struct test_finished {
  test_record record;
};

struct run_finished {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{};
};

/// The scheduler's account of a run, in the order things happened; reporters turn it into text.
using event =
    std::variant<run_started, test_started, test_long_running, test_finished, run_finished>;

struct time_limit {
  std::chrono::milliseconds warn{};
  std::chrono::milliseconds critical{};
};

/// What every report format needs to know besides the events.
struct report_settings {
  bool color = false;
  bool show_output = false;
  /// With one thread, the console formats name a test when it starts.
  std::size_t test_threads = 1;
  bool report_time = false;
  /// How long a test runs before the long-running warning names it.
  std::chrono::milliseconds long_running_after = std::chrono::seconds(60);
  /// Per-kind limits, indexed by test_kind: over `warn` the timing display highlights a time.
  std::array<time_limit, 4> time_limits{};
};

}  // namespace harness::impl
