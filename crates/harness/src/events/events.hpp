#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "harness/descriptor.hpp"

// What a run says, in the order it happens: the one vocabulary between the code that runs tests
// and the reporters that turn it into text.
namespace harness::impl {

enum class outcome : unsigned char { passed, failed, ignored, time_limit_failed };

/// What made a failed test fail, for reports that classify failures.
enum class failure_kind : unsigned char {
  none,       // the test did not fail
  check,      // a check of the harness (or a failed print)
  exception,  // an exception escaped the test
  note,       // the harness's own verdict, e.g. a should-fail test that passed
  crash,      // the test took its process down
  timeout,    // the test ran over its time limit
};

/// A finished test as the reports see it.
struct test_record {
  const test_descriptor* test = nullptr;
  outcome result = outcome::passed;
  /// The ignore message of an ignored test, or the harness's own note on a failed one; may be
  /// empty.
  std::string message{};
  /// Everything the test printed while captured (empty with capture off).
  std::string output{};
  failure_kind failure = failure_kind::none;
  /// The message of the test's first failure report (a check's text, an exception's description),
  /// or the note when the harness failed the test itself; empty for a test that did not fail.
  std::string failure_message{};
  /// Wall time of the test; reports print it only when timing is on.
  std::chrono::nanoseconds duration{};
  /// The earlier tries of a test that failed and ran again (HARNESS_RETRIES), in order; this
  /// record is the last try. Empty when the test ran once.
  std::vector<test_record> failed_tries{};
};

/// `--list`: the selected tests, in table order; nothing runs.
struct tests_listed {
  std::span<const test_descriptor* const> tests{};
};

struct run_started {
  std::size_t test_count = 0;
  std::optional<std::uint64_t> shuffle_seed{};
  /// Tests the selection left out, for a report that the run cuts short.
  std::size_t filtered_out = 0;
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

/// Captured output as it stands in the capture buffer, viewed without copying: the head, how many
/// bytes were left out after it, and the tail in two parts.
struct output_pieces {
  std::string_view head{};
  std::uint64_t left_out = 0;
  std::string_view tail_first{};
  std::string_view tail_second{};

  output_pieces() = default;
  output_pieces(std::string_view whole) noexcept : head(whole) {}  // NOLINT: a whole output
  output_pieces(const char* whole) noexcept : head(whole) {}       // NOLINT: a whole output
  output_pieces(std::string_view first, std::uint64_t skipped, std::string_view tail_1,
                std::string_view tail_2) noexcept
      : head(first), left_out(skipped), tail_first(tail_1), tail_second(tail_2) {}

  [[nodiscard]] bool empty() const noexcept {
    return head.empty() && left_out == 0 && tail_first.empty() && tail_second.empty();
  }
};

/// A test took the whole process down (fatal signal, std::terminate, exit()) or the run gives up
/// on it: the last event of the run, after which every report is finished as far as it can be.
/// Delivered on the crashing thread, possibly inside a signal handler; see fan_out::deliver_crash.
struct test_crashed {
  /// Null when the thread that ended the process belongs to no test.
  const test_descriptor* test = nullptr;
  output_pieces output{};  // what the test printed so far while captured
  /// Why the run ends with this test when it is not a crash (a test that hangs in process, ends
  /// the process); empty for a crash.
  std::string_view cause{};
};

struct run_finished {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  std::size_t measured = 0;
  std::size_t filtered_out = 0;
  std::chrono::nanoseconds elapsed{};
};

using event = std::variant<tests_listed, run_started, test_started, test_long_running,
                           test_finished, test_crashed, run_finished>;

}  // namespace harness::impl
