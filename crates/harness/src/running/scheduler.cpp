#include "running/scheduler.hpp"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/execute.hpp"
#include "running/isolated.hpp"

namespace harness::impl {

namespace {

using clock = std::chrono::steady_clock;

constexpr int failure_status = 101;

// A child process takes a moment to start before its test does: a test killed for passing its
// critical time limit gets this much on top, and one that ends before is judged by its own time.
constexpr auto process_start_allowance = std::chrono::seconds(1);

/// Where finished tests wait for the main thread.
struct completion_queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<test_record> records;

  void push(test_record record) {
    {
      std::lock_guard lock(mutex);
      records.push_back(std::move(record));
    }
    ready.notify_one();
  }
};

struct running_test {
  std::thread thread;
  clock::time_point started;
  bool warned = false;
  /// The test's context while it runs in this process (not in isolation).
  std::shared_ptr<test_context> context{};
};

class schedule {
 public:
  schedule(const run_plan& plan, const event_sink& emit) : plan_(plan), emit_(emit) {}

  run_counts run(const std::vector<planned_test>& tests) {
    for (const planned_test& planned : tests) {
      if (stopped_) {
        break;
      }
      if (planned.ignored) {
        finish(test_record{.test = planned.test,
                           .result = outcome::ignored,
                           .message = std::string(planned.test->ignore_message.value_or(""))});
        continue;
      }
      while (running_.size() >= plan_.threads && !running_.empty()) {
        wait_for_completion();
      }
      if (stopped_) {
        break;
      }
      start(*planned.test);
    }
    while (!running_.empty()) {
      wait_for_completion();
    }
    return counts_;
  }

 private:
  void start(const test_descriptor& test) {
    if (!emit_(test_started{&test})) {
      stopped_ = true;
      return;
    }
    running_test entry{.thread = {}, .started = clock::now()};
    // How one test runs: on this thread's behalf in this process, or in a child process.
    std::function<test_record()> run_one;
    const bool capture = plan_.capture;
    if (plan_.isolate) {
      run_one = [&test, capture, limit = isolation_limit_for(test, entry.started)] {
        return run_isolated(test, capture, limit);
      };
    } else {
      entry.context = new_test_context(test, capture);
      run_one = [context = entry.context, capture] {
        test_record record = run_test(context);
        add_harness_note(record, capture);
        return record;
      };
    }
    try {
      entry.thread = std::thread([this, &test, run_one] {
        platform::set_current_thread_name(test.name);
        queue_.push(run_one());
      });
      running_.emplace(&test, std::move(entry));
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::resource_unavailable_try_again) {
        report_main_thread_failure(std::string("failed to spawn thread to run test: ") +
                                   error.what());
        counts_.main_thread_failed = true;
        stopped_ = true;
        return;
      }
      // The system refuses more threads for now: run this one here instead.
      running_.emplace(&test, std::move(entry));
      queue_.push(run_one());
    }
    if (plan_.threads == 1) {
      wait_for_completion();
    }
  }

  void wait_for_completion() {
    std::unique_lock lock(queue_.mutex);
    while (queue_.records.empty()) {
      const auto deadline = next_deadline();
      if (!deadline) {
        queue_.ready.wait(lock);
      } else if (queue_.ready.wait_until(lock, *deadline) == std::cv_status::timeout) {
        lock.unlock();
        warn_long_running();
        stop_if_hung();
        lock.lock();
      }
    }
    test_record record = std::move(queue_.records.front());
    queue_.records.pop_front();
    lock.unlock();

    auto running = running_.extract(record.test);
    if (running.mapped().thread.joinable()) {
      running.mapped().thread.join();
    }
    apply_time_limit(record);
    finish(std::move(record));
  }

  /// When the next long-running warning is due, or a test in this process passes the timeout.
  std::optional<clock::time_point> next_deadline() const {
    std::optional<clock::time_point> earliest;
    const auto consider = [&](clock::time_point deadline) {
      if (!earliest || deadline < *earliest) {
        earliest = deadline;
      }
    };
    for (const auto& [test, running] : running_) {
      if (plan_.threads > 1 && !running.warned) {
        consider(running.started + plan_.long_running_after);
      }
      if (running.context && plan_.test_timeout) {
        consider(running.started + *plan_.test_timeout);
      }
    }
    return earliest;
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
    for (const auto& [test, running] : running_) {
      if (running.context && now >= running.started + *plan_.test_timeout) {
        abandon_run(*test, *running.context);
      }
    }
  }

  [[noreturn]] void abandon_run(const test_descriptor& test, test_context& context) {
    const std::string seconds = std::to_string(plan_.test_timeout->count());
    const std::string cause =
        "the test ran over HARNESS_TEST_TIMEOUT (" + seconds + " s) and the run was stopped";
    std::string output;
    // The test's threads may be holding the lock for good; then the buffer is left unread.
    if (context.mutex.try_lock()) {
      output = context.output;
      context.mutex.unlock();
    }
    (void)emit_(test_crashed{.test = &test, .output = output, .cause = cause});
    report_main_thread_failure("test " + std::string(test.name) + " has been running for over " +
                               seconds + " seconds, past HARNESS_TEST_TIMEOUT; the run stops here");
    // Its thread cannot be joined, so nothing that waits for threads may run.
    platform::exit_now(failure_status);
  }

  void warn_long_running() {
    const auto now = clock::now();
    for (auto& [test, running] : running_) {
      if (!running.warned && now >= running.started + plan_.long_running_after) {
        running.warned = true;
        if (!emit_(test_long_running{test})) {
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
  completion_queue queue_;
  std::map<const test_descriptor*, running_test> running_;
  run_counts counts_;
  bool stopped_ = false;
};

}  // namespace

run_counts run_schedule(const std::vector<planned_test>& tests, const run_plan& plan,
                        const event_sink& emit) {
  return schedule(plan, emit).run(tests);
}

}  // namespace harness::impl
