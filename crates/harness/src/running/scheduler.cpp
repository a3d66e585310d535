#include "running/scheduler.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "events/outcome_rules.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/execute.hpp"
#include "running/isolated.hpp"
#include "running/worker.hpp"

namespace harness::impl {

namespace {

using clock = std::chrono::steady_clock;

// A child process takes a moment to start before its test does: a test killed for passing its
// critical time limit gets this much on top, and one that ends before is judged by its own time.
constexpr auto process_start_allowance = std::chrono::seconds(1);

// How often the main thread looks for an interrupt while tests run in this process (tests in
// child processes report in at once when one comes).
constexpr auto interrupt_check_interval = std::chrono::milliseconds(100);

struct running_test;

/// Where finished tests wait for the main thread. Room for every test that can be running is
/// reserved up front, so that reporting in allocates nothing on a test's thread.
struct completion_queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<running_test*> finished;
  /// The size of `finished`, for a scheduler that spins before it sleeps (reused threads).
  std::atomic<std::size_t> waiting{0};

  void push(running_test* test) {
    {
      std::lock_guard lock(mutex);
      finished.push_back(test);
      waiting.store(finished.size(), std::memory_order_release);
    }
    ready.notify_one();
  }
};

/// A test in flight, and everything its thread needs; it stays at one address until joined and is
/// then reused for a later test.
struct running_test {
  const test_descriptor* test = nullptr;
  bool busy = false;
  clock::time_point started{};
  bool warned = false;
  bool capture = true;
  std::size_t output_limit = 0;
  /// The test's context while it runs in this process.
  std::shared_ptr<test_context> context{};
  /// Present when it runs in a child process instead.
  std::optional<isolation_limit> isolation{};
  completion_queue* queue = nullptr;
  platform::test_thread thread{};
  /// With HARNESS_REUSE_THREADS, the slot's thread, started with its first test and kept for the
  /// later ones until the run ends; a slot left to a test that never ends takes it along, and a
  /// new slot gets a new one.
  std::unique_ptr<worker> reused{};
  /// The outcome, written by the test's thread before it reports in.
  test_record record{};
  /// The failed tries before this one, when the test runs again (HARNESS_RETRIES).
  std::vector<test_record> earlier_tries{};
};

test_record run_one(const running_test& running) {
  if (running.isolation) {
    return run_isolated(*running.test, running.capture, *running.isolation, running.output_limit);
  }
  test_record record = run_test(running.context);
  add_harness_note(record, running.capture);
  return record;
}

/// The body of a test's thread.
void run_on_own_thread(void* argument) noexcept {
  auto& running = *static_cast<running_test*>(argument);
  platform::set_current_thread_name(running.test->name);
  running.record = run_one(running);
  running.queue->push(&running);
}

class schedule {
 public:
  schedule(const run_plan& plan, const event_sink& emit) : plan_(plan), emit_(emit) {}

  run_counts run(const std::vector<planned_test>& tests) {
    for (const planned_test& planned : tests) {
      if (stopped_ || platform::interrupting_signal() != 0) {
        break;
      }
      if (planned.ignored) {
        finish(test_record{.test = planned.test,
                           .result = outcome::ignored,
                           .message = std::string(planned.test->ignore_message.value_or(""))});
        continue;
      }
      while (running_count() >= plan_.threads && running_count() != 0) {
        wait_for_completion();
      }
      if (stopped_ || platform::interrupting_signal() != 0) {
        break;
      }
      start(*planned.test);
    }
    while (running_count() != 0) {
      wait_for_completion();
    }
    counts_.interrupted_by = platform::interrupting_signal();
    return counts_;
  }

 private:
  std::size_t running_count() const { return slots_.size() - idle_.size(); }

  void release(running_test& slot) {
    slot.busy = false;
    slot.context = nullptr;
    idle_.push_back(&slot);
  }

  /// A free slot; a new one when every slot is busy, with room for it in the completion queue.
  running_test& take_slot() {
    if (idle_.empty()) {
      slots_.push_back(std::make_unique<running_test>());
      {
        // Running tests may be reporting in meanwhile.
        std::lock_guard lock(queue_->mutex);
        queue_->finished.reserve(slots_.size());
      }
      idle_.reserve(slots_.size());
      idle_.push_back(slots_.back().get());
    }
    running_test& slot = *idle_.back();
    idle_.pop_back();
    slot.busy = true;
    return slot;
  }

  /// Starts a test, or its next try after the failed ones in `earlier_tries`; a retry is not a
  /// new start for the reports.
  void start(const test_descriptor& test, std::vector<test_record> earlier_tries = {}) {
    if (earlier_tries.empty() && !emit_(test_started{&test})) {
      stopped_ = true;
      return;
    }
    running_test& running = take_slot();
    running.test = &test;
    running.earlier_tries = std::move(earlier_tries);
    running.started = clock::now();
    running.warned = false;
    running.capture = plan_.capture;
    running.output_limit = plan_.output_limit;
    running.queue = queue_.get();
    running.record = {};
    if (plan_.isolate) {
      running.context = nullptr;
      running.isolation = isolation_limit_for(test, running.started);
    } else {
      running.context = new_test_context(test, plan_.capture, plan_.output_limit);
      running.isolation = std::nullopt;
    }
    if (const auto failure = launch(running)) {
      if (!failure->would_block) {
        report_main_thread_failure("failed to spawn thread to run test: " + failure->error.message);
        counts_.main_thread_failed = true;
        stopped_ = true;
        release(running);
        return;
      }
      // The system refuses more threads for now: run this one here instead.
      running.record = run_one(running);
      queue_->push(&running);
    }
    if (plan_.threads == 1) {
      wait_for_completion();
    }
  }

  /// Runs the slot's test on a thread of its own, or on the slot's worker when threads are reused.
  std::optional<platform::thread_start_failure> launch(running_test& running) {
    if (!plan_.reuse_threads) {
      auto started =
          platform::test_thread::start(plan_.test_stack_size, run_on_own_thread, &running);
      if (auto* failure = std::get_if<platform::thread_start_failure>(&started)) {
        return std::move(*failure);
      }
      running.thread = std::move(std::get<platform::test_thread>(started));
      return std::nullopt;
    }
    if (!running.reused) {
      auto started = worker::start(plan_.test_stack_size);
      if (auto* failure = std::get_if<platform::thread_start_failure>(&started)) {
        return std::move(*failure);
      }
      running.reused = std::move(std::get<std::unique_ptr<worker>>(started));
    }
    running.reused->run(run_on_own_thread, &running);
    return std::nullopt;
  }

  void wait_for_completion() {
    if (plan_.reuse_threads) {
      (void)spin_briefly([&] { return queue_->waiting.load(std::memory_order_acquire) != 0; });
    }
    std::unique_lock lock(queue_->mutex);
    while (queue_->finished.empty()) {
      const auto deadline = next_deadline();
      if (!deadline) {
        queue_->ready.wait(lock);
      } else if (queue_->ready.wait_until(lock, *deadline) == std::cv_status::timeout) {
        lock.unlock();
        warn_long_running();
        stop_if_hung();
        if (abandon_interrupted_tests()) {
          return;
        }
        lock.lock();
      }
    }
    running_test& running = *queue_->finished.front();
    queue_->finished.erase(queue_->finished.begin());
    queue_->waiting.store(queue_->finished.size(), std::memory_order_relaxed);
    lock.unlock();

    test_record record = collect(running);
    if (is_failure(record.result) && record.failed_tries.size() < plan_.retries && !stopped_) {
      // Run again in the slot just freed, so the number of tests at once stays the same.
      const test_descriptor& test = *record.test;
      std::vector<test_record> tries = std::exchange(record.failed_tries, {});
      tries.push_back(std::move(record));
      start(test, std::move(tries));
      return;
    }
    finish(std::move(record));
  }

  /// A test that reported in: its thread joined, its slot freed, its record judged by its time
  /// limit and carrying the failed tries before it.
  test_record collect(running_test& running) {
    running.thread.join();
    test_record record = std::move(running.record);
    record.failed_tries = std::move(running.earlier_tries);
    release(running);
    apply_time_limit(record);
    return record;
  }

  /// When the next long-running warning is due, or a test in this process passes the timeout.
  std::optional<clock::time_point> next_deadline() const {
    std::optional<clock::time_point> earliest;
    const auto consider = [&](clock::time_point deadline) {
      if (!earliest || deadline < *earliest) {
        earliest = deadline;
      }
    };
    for (const auto& running : slots_) {
      if (!running->busy) {
        continue;
      }
      if (plan_.threads > 1 && !running->warned) {
        consider(running->started + plan_.long_running_after);
      }
      if (running->context && plan_.test_timeout) {
        consider(running->started + *plan_.test_timeout);
      }
      if (running->context) {
        consider(clock::now() + interrupt_check_interval);
      }
    }
    return earliest;
  }

  /// Tests in this process cannot be stopped: once the run is interrupted, each running one is
  /// reported failed with what it printed so far and left running (its slot and the queue it
  /// reports to are never freed), for the process to end right after the reports. True when it
  /// did so.
  bool abandon_interrupted_tests() {
    const int signal_number = platform::interrupting_signal();
    if (signal_number == 0 || plan_.isolate) {
      return false;
    }
    const std::string cause = "the run was interrupted by " +
                              platform::interrupt_name(signal_number) + " before the test finished";
    stopped_ = true;
    // Tests that finished meanwhile are reported as they ended.
    std::vector<running_test*> done;
    {
      std::lock_guard lock(queue_->mutex);
      done.swap(queue_->finished);
    }
    for (running_test* finished : done) {
      finish(collect(*finished));
    }
    (void)queue_.release();
    std::vector<running_test*> idle;
    for (auto& slot : slots_) {
      if (!slot->busy) {
        idle.push_back(slot.get());
        continue;
      }
      // Left with its thread, or its worker, which is never joined.
      running_test& running = *slot.release();
      test_record record{.test = running.test,
                         .result = outcome::failed,
                         .message = cause,
                         .output = {},
                         .failure = failure_kind::crash,
                         .failure_message = cause,
                         .duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             clock::now() - running.started)};
      // Its threads may be holding the lock for good; then the buffer is left unread.
      if (running.context && running.context->mutex.try_lock()) {
        record.output = running.context->output.take();
        running.context->mutex.unlock();
      }
      add_harness_note(record, running.capture);
      finish(std::move(record));
    }
    std::erase(slots_, nullptr);
    idle_ = std::move(idle);
    return true;
  }

  /// The deadline of a test in a child process: HARNESS_TEST_TIMEOUT, or its critical time limit
  /// under --ensure-time, whichever comes first.
  isolation_limit isolation_limit_for(const test_descriptor& test,
                                      clock::time_point started) const {
    isolation_limit limit;
    if (plan_.ensure_time) {
      const auto critical = limit_for(plan_.limits, test.kind).critical;
      limit.deadline = started + critical + process_start_allowance;
      limit.reason = "killed after running over its critical time limit of " +
                     std::to_string(critical.count()) + " ms";
    }
    if (plan_.test_timeout) {
      const auto deadline = started + *plan_.test_timeout;
      if (!limit.deadline || deadline < *limit.deadline) {
        limit.deadline = deadline;
        limit.reason = "killed after running over HARNESS_TEST_TIMEOUT (" +
                       std::to_string(plan_.test_timeout->count()) + " s)";
      }
    }
    return limit;
  }

  /// A test that runs in this process cannot be stopped: past HARNESS_TEST_TIMEOUT the report ends
  /// with what it printed, as after a crash, and so does the process.
  void stop_if_hung() {
    if (!plan_.test_timeout) {
      return;
    }
    const auto now = clock::now();
    for (const auto& running : slots_) {
      if (running->busy && running->context && now >= running->started + *plan_.test_timeout) {
        abandon_run(*running->test, *running->context);
      }
    }
  }

  [[noreturn]] void abandon_run(const test_descriptor& test, test_context& context) {
    const std::string seconds = std::to_string(plan_.test_timeout->count());
    const std::string cause =
        "the test ran over HARNESS_TEST_TIMEOUT (" + seconds + " s) and the run was stopped";
    // The test's threads may be holding the lock for good; then the buffer is left unread.
    test_crashed hung{.test = &test, .cause = cause};
    const bool locked = context.mutex.try_lock();
    if (locked) {
      hung.output = context.output.view();
    }
    (void)emit_(hung);
    if (locked) {
      context.mutex.unlock();
    }
    report_main_thread_failure("test " + std::string(test.name) + " has been running for over " +
                               seconds + " seconds, past HARNESS_TEST_TIMEOUT; the run stops here");
    // Its thread cannot be joined, so nothing that waits for threads may run.
    platform::exit_now(failure_exit_status);
  }

  void warn_long_running() {
    if (plan_.threads <= 1) {
      return;  // one test at a time: no test to tell apart from the others
    }
    const auto now = clock::now();
    for (const auto& running : slots_) {
      if (running->busy && !running->warned && now >= running->started + plan_.long_running_after) {
        running->warned = true;
        if (!emit_(test_long_running{running->test})) {
          stopped_ = true;
        }
      }
    }
  }

  void apply_time_limit(test_record& record) const {
    if (!plan_.ensure_time || record.result != outcome::passed) {
      return;
    }
    if (record.duration > limit_for(plan_.limits, record.test->kind).critical) {
      record.result = outcome::time_limit_failed;
      record.failure = failure_kind::timeout;
    }
  }

  void finish(test_record record) {
    switch (record.result) {
      case outcome::passed:
        ++counts_.passed;
        break;
      case outcome::ignored:
        ++counts_.ignored;
        break;
      case outcome::failed:
      case outcome::time_limit_failed:
        ++counts_.failed;
        if (plan_.fail_fast) {
          stopped_ = true;
        }
        break;
    }
    if (!emit_(test_finished{std::move(record)})) {
      stopped_ = true;
    }
  }

  const run_plan& plan_;
  const event_sink& emit_;
  std::unique_ptr<completion_queue> queue_ = std::make_unique<completion_queue>();
  std::vector<std::unique_ptr<running_test>> slots_;
  std::vector<running_test*> idle_;
  run_counts counts_;
  bool stopped_ = false;
};

}  // namespace

run_counts run_schedule(const std::vector<planned_test>& tests, const run_plan& plan,
                        const event_sink& emit) {
  return schedule(plan, emit).run(tests);
}

}  // namespace harness::impl
