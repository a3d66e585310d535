#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "harness/source_location.hpp"
#include "platform/platform.hpp"

// What the harness throws through a test's code to stop its thread, and how a catch site tells
// those from the test's own exceptions.
namespace harness::impl {

enum class signal_kind : unsigned char { failed_check, skip, print_failure };

/// The base of every signal. Deliberately not a std::exception, so that a test's own
/// `catch (const std::exception&)` does not swallow one.
struct harness_signal {
  signal_kind kind;

 protected:
  explicit harness_signal(signal_kind of) noexcept : kind(of) {}
};

/// A failed check stopping its thread. Its report is already written and the failure noted on the
/// test when it is thrown.
struct test_failure final : harness_signal {
  test_failure() noexcept : harness_signal(signal_kind::failed_check) {}
  std::string message;
  source_location where;
  std::vector<std::string> backtrace;  // empty unless backtraces are on
  std::uint64_t id = 0;                // the test's count of it, see test_context::note_failure
};

/// `harness::skip`: the test ends as ignored.
struct test_skipped final : harness_signal {
  explicit test_skipped(std::string why)
      : harness_signal(signal_kind::skip), reason(std::move(why)) {}
  std::string reason;
};

/// A test's print to a standard stream that could not be written: the test stops as a failed check
/// would.
struct print_failure final : harness_signal {
  print_failure() noexcept : harness_signal(signal_kind::print_failure) {}
  const char* stream_name = "";  // "stdout" or "stderr"
  platform::os_error error{};
  source_location where;
  std::vector<std::string> backtrace;  // empty unless the test's context asks for one
  std::vector<std::string> context;    // the thread's context lines when it failed
};

/// The failure a failed print causes: "failed printing to stdout: ...".
std::string print_failure_message(const print_failure& failed);

/// The exception being handled, sorted: one of the harness's signals, a std::exception of the
/// test's, or anything else. The pointers live as long as the handler that asked.
struct caught_exception {
  const harness_signal* signal = nullptr;
  const std::exception* standard = nullptr;

  [[nodiscard]] bool is(signal_kind of) const noexcept {
    return signal != nullptr && signal->kind == of;
  }
  template <class Signal>
  [[nodiscard]] const Signal& as() const noexcept {
    return static_cast<const Signal&>(*signal);
  }
};

/// Called inside a `catch`: what is being handled. Every place that catches whatever a test threw
/// asks this, so that the harness's own signals are told apart in one place.
caught_exception classify_caught_exception() noexcept;

}  // namespace harness::impl
