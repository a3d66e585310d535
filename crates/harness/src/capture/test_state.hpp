#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/captured_output.hpp"
#include "capture/sections.hpp"
#include "capture/test_lock.hpp"
#include "events/events.hpp"
#include "events/verdict.hpp"
#include "harness/descriptor.hpp"
#include "harness/source_location.hpp"

// The state of a running test that its threads share, and which test the calling thread works for.
namespace harness::impl {

/// Whether a failure stops its thread: a failed check is thrown, and counts as swallowed until the
/// harness catches it.
enum class failure_flow : unsigned char { goes_on, unwinds };

/// What a running test's threads share: where their output goes, which of them failed and which
/// are still running. Made only by std::make_shared: a helper thread's ticket shares it.
struct test_context : std::enable_shared_from_this<test_context> {
  const test_descriptor* test = nullptr;
  bool capturing = true;
  bool backtraces = false;  // whether failures raised on the test's threads record one
  /// The death checks the test has come to so far: a child runs the test up to the next one.
  std::atomic<std::uint64_t> death_checks{0};

  /// Taken for every write the test's threads make (see test_lock), and for the rest below.
  test_lock mutex;
  captured_output output;  // captured bytes, guarded by `mutex`

  std::mutex directory_mutex;
  /// The test's own directory (harness::test_dir), empty until its first use; guarded by
  /// `directory_mutex`.
  std::filesystem::path directory;

  void append(std::string_view bytes) {
    std::lock_guard lock(mutex);
    output.append(bytes);
  }
  std::string take_output() {
    std::lock_guard lock(mutex);
    return output.take();
  }

  section_tracker sections;  // the test's own thread only
  /// The sections failure reports name ("a / b"), from any of the test's threads.
  void set_section_path(std::string path) {
    std::lock_guard lock(mutex);
    section_path_ = std::move(path);
  }
  std::string section_path() {
    std::lock_guard lock(mutex);
    return section_path_;
  }

  /// A failure on one of the test's threads: the test will end failed, and the first one noted is
  /// the one its reports name. One that unwinds is noted before it is thrown, so that code under
  /// test that catches everything cannot turn it into a pass; the returned id is what `stopped`
  /// takes when the harness catches it.
  std::uint64_t note_failure(failure_kind kind, std::string_view message,
                             const source_location& where,
                             failure_flow flow = failure_flow::goes_on);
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
  std::string section_path_;
  std::vector<raised_check> unstopped_;
  std::uint64_t next_check_ = 1;
  std::size_t helpers_ = 0;
  std::condition_variable_any helpers_done_;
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
