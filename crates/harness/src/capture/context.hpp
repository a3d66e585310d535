#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/captured_output.hpp"
#include "events/events.hpp"
#include "harness/descriptor.hpp"
#include "harness/source_location.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

/// What the failures recorded on a test's threads add up to when the test ends.
struct recorded_failures {
  bool failed = false;
  failure_kind first_kind = failure_kind::none;  // of the first failure recorded, in time
  std::string first_message;                     // of the same
  /// Where the first failed check was raised that no harness code caught: the test's own code
  /// swallowed it (a `catch (...)`).
  std::optional<source_location> swallowed{};
};

/// What a running test's threads share: where their output goes, which of them failed and which
/// are still running. Made only by std::make_shared: a helper thread's ticket shares it.
struct test_context : std::enable_shared_from_this<test_context> {
  const test_descriptor* test = nullptr;
  bool capturing = true;
  bool backtraces = false;  // whether failures raised on the test's threads record one

  std::mutex mutex;
  captured_output output;  // captured bytes, guarded by `mutex`

  void append(std::string_view bytes) {
    std::lock_guard lock(mutex);
    output.append(bytes);
  }
  std::string take_output() {
    std::lock_guard lock(mutex);
    return output.take();
  }

  /// A failure on one of the test's threads, fatal or not; the test will end failed.
  void record_failure(std::string_view message, failure_kind kind);
  /// A failed check about to stop its thread: recorded before it unwinds, so that code under test
  /// cannot turn it into a pass. Returns the id that `stopped` takes.
  std::uint64_t raise_check(std::string_view message, const source_location& where);
  /// The harness caught the failed check `id` where it stops a test or a helper thread.
  void stopped(std::uint64_t id);
  [[nodiscard]] recorded_failures failures();

  /// Helper threads (harness::spawn_thread) count themselves while they live.
  void helper_started();
  void helper_ended();
  /// Returns once every helper thread has ended.
  void wait_for_helpers();

 private:
  struct raised_check {
    std::uint64_t id;
    source_location where;
  };
  // Guarded by `mutex`:
  bool failed_ = false;
  failure_kind first_kind_ = failure_kind::none;
  std::string first_failure_;
  std::vector<raised_check> unstopped_;
  std::uint64_t next_check_ = 1;
  std::size_t helpers_ = 0;
  std::condition_variable helpers_done_;
};

/// What a test's print to a standard stream throws when the stream cannot be written: the test
/// stops as a failed check would.
struct print_failure {
  const char* stream_name;  // "stdout" or "stderr"
  platform::os_error error;
  source_location where;
  std::vector<std::string> backtrace;  // empty unless the test's context asks for one
  std::vector<std::string> context;    // the thread's context lines when it failed
};

/// The calling thread's test, or nullptr on a thread that belongs to no test.
test_context* thread_test_context() noexcept;

/// The calling thread's test for the lifetime of the scope (the test's own thread; helper threads
/// adopt theirs through harness::impl::helper_ticket).
class adopted_context {
 public:
  explicit adopted_context(std::shared_ptr<test_context> context) noexcept;
  ~adopted_context();
  adopted_context(const adopted_context&) = delete;
  adopted_context& operator=(const adopted_context&) = delete;

 private:
  std::shared_ptr<test_context> adopted_;  // kept alive while the thread works for it
  test_context* previous_ = nullptr;
};

/// The texts of the harness::context objects alive on the calling thread, outermost first.
std::vector<std::string> context_lines();

/// Routes std::cout, std::cerr and std::clog through the harness for its lifetime: writes from a
/// capturing test's threads go to the test's buffer, everything else straight to the console.
class stream_routing {
 public:
  stream_routing();
  ~stream_routing();
  stream_routing(const stream_routing&) = delete;
  stream_routing& operator=(const stream_routing&) = delete;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace harness::impl
