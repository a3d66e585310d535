#include "running/scheduler.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "running/execute.hpp"

namespace harness::impl {

namespace {

using clock = std::chrono::steady_clock;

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
    const bool capture = plan_.capture;
    try {
      std::thread thread([this, &test, capture] {
        platform::set_current_thread_name(test.name);
        queue_.push(execute_test(test, capture));
      });
      running_.emplace(&test, running_test{.thread = std::move(thread), .started = clock::now()});
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::resource_unavailable_try_again) {
        report_main_thread_failure(std::string("failed to spawn thread to run test: ") +
                                   error.what());
        counts_.main_thread_failed = true;
        stopped_ = true;
        return;
      }
      // The system refuses more threads for now: run this one here instead.
      running_.emplace(&test, running_test{.thread = std::thread(), .started = clock::now()});
      queue_.push(execute_test(test, capture));
    }
    if (plan_.threads == 1) {
      wait_for_completion();
    }
  }

  void wait_for_completion() {
    std::unique_lock lock(queue_.mutex);
    while (queue_.records.empty()) {
      const auto deadline = next_warning_deadline();
      if (!deadline) {
        queue_.ready.wait(lock);
      } else if (queue_.ready.wait_until(lock, *deadline) == std::cv_status::timeout) {
        lock.unlock();
        warn_long_running();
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

  std::optional<clock::time_point> next_warning_deadline() const {
    if (plan_.threads <= 1) {
      return std::nullopt;
    }
    std::optional<clock::time_point> earliest;
    for (const auto& [test, running] : running_) {
      if (!running.warned) {
        const auto deadline = running.started + plan_.long_running_after;
        if (!earliest || deadline < *earliest) {
          earliest = deadline;
        }
      }
    }
    return earliest;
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
