#include "running/scheduler.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "events/outcome_rules.hpp"
#include "failure/failure.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "platform/thread_settings.hpp"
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

// Room per reused thread for tests that ended and wait for the main thread to report them: a
// worker with no free slot hands its next test back to the main thread.
constexpr std::size_t reused_slots_per_thread = 16;

struct running_test;
class schedule;

/// A worker's report for the sleeping main thread (schedule::report_for_main).
bool report_for_main(schedule& main, running_test& done);

/// Takes `mutex`, spinning a little first: the queue's lock is held for a few hundred
/// nanoseconds at a time, and a thread that sleeps on it costs the one that lets it go a system
/// call to wake it.
std::unique_lock<std::mutex> lock_spinning(std::mutex& mutex) noexcept {
  for (int spin = 0; spin < 200; ++spin) {
    if (mutex.try_lock()) {
      return std::unique_lock(mutex, std::adopt_lock);
    }
    pause_processor();
  }
  return std::unique_lock(mutex);
}

/// What the main thread and the test threads share: finished tests waiting for the main thread,
/// and, when a finished test's thread starts the next test itself (several at once: on a new
/// thread, or on itself when threads are reused), the order of the run and the free slots. Room
/// for every test that can be running is reserved up front, so that reporting in allocates nothing
/// on a test's thread.
struct completion_queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<running_test*> finished;

  /// Set when test threads start their successors, and only under `mutex`; read without it for a
  /// quick no. Everything below is guarded by `mutex`.
  std::atomic<bool> chaining{false};
  const std::vector<planned_test>* tests = nullptr;
  const run_plan* plan = nullptr;
  /// The first test in the run's order that no thread has started or claimed. Written under
  /// `mutex` after the slot of the test it passes, so that the main thread can find a claimed
  /// test's slot without the lock.
  std::atomic<std::size_t> next{0};
  /// The slot of each test that a test thread started, for the main thread to announce.
  std::vector<running_test*> started_by_test_thread;
  std::vector<running_test*> idle;
  /// With reused threads, the workers that wait for the main thread to give them a test.
  std::vector<worker*> idle_workers;
  /// With reused threads, while the main thread sleeps for reports: a worker whose test passed
  /// reports it, and does what the main thread would do next, through `report_for_main` (which
  /// says whether the main thread must look again) instead of waking it for each test. The main
  /// thread's state is then the worker's, under `mutex`, until the main thread wakes. Set with
  /// reused threads only.
  schedule* reports_for = nullptr;
  bool main_parked = false;
  bool main_must_look = false;
  /// The main thread's signal mask, affinity and scheduling, as recorded when the run began: what
  /// every test starts with, whichever thread starts it.
  platform::thread_settings harness_settings;

  void push(running_test* test) {
    {
      std::lock_guard lock(mutex);
      finished.push_back(test);
    }
    ready.notify_one();
  }
};

/// A test in flight, and everything its thread needs; it stays at one address until joined and is
/// then reused for a later test.
struct running_test {
  const test_descriptor* test = nullptr;
  /// Main thread only: announced (its start reported) and not yet collected.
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
  /// Started on a thread of a finished test, whose report hands its thread over: until then the
  /// main thread cannot join it.
  bool handle_pending = false;
  /// Main thread only: reported in before it was announced, or before its thread was handed over.
  bool finished_early = false;
  bool awaiting_handle = false;
  /// The successor this test's thread started, and that successor's thread.
  running_test* successor = nullptr;
  platform::test_thread successor_thread{};
  /// With HARNESS_REUSE_THREADS, the worker that runs the test.
  worker* runner = nullptr;
  /// The outcome, written by the test's thread before it reports in.
  test_record record{};
  /// The failed tries before this one, when the test runs again (HARNESS_RETRIES).
  std::vector<test_record> earlier_tries{};
};

/// The deadline of a test in a child process: HARNESS_TEST_TIMEOUT, or its critical time limit
/// under --ensure-time, whichever comes first.
isolation_limit isolation_limit_for(const run_plan& plan, const test_descriptor& test,
                                    clock::time_point started) {
  isolation_limit limit;
  if (plan.ensure_time) {
    const auto critical = limit_for(plan.limits, test.kind).critical;
    limit.deadline = started + critical + process_start_allowance;
    limit.reason = "killed after running over its critical time limit of " +
                   std::to_string(critical.count()) + " ms";
  }
  if (plan.test_timeout) {
    const auto deadline = started + *plan.test_timeout;
    if (!limit.deadline || deadline < *limit.deadline) {
      limit.deadline = deadline;
      limit.reason = "killed after running over HARNESS_TEST_TIMEOUT (" +
                     std::to_string(plan.test_timeout->count()) + " s)";
    }
  }
  return limit;
}

/// Readies a slot for a test's first try, or its next one after `earlier_tries`; in process, in
/// `fresh` when given (a context made for another test, before the caller took the queue's lock).
void prepare(running_test& running, const test_descriptor& test, const run_plan& plan,
             completion_queue& queue, std::vector<test_record> earlier_tries,
             std::shared_ptr<test_context> fresh = nullptr) {
  running.test = &test;
  running.earlier_tries = std::move(earlier_tries);
  running.started = clock::now();
  running.warned = false;
  running.capture = plan.capture;
  running.output_limit = plan.output_limit;
  running.queue = &queue;
  running.record = {};
  running.handle_pending = false;
  running.successor = nullptr;
  if (plan.isolate) {
    running.context = nullptr;
    running.isolation = isolation_limit_for(plan, test, running.started);
  } else if (fresh) {
    // Nothing else in a new context depends on its test.
    fresh->test = &test;
    running.context = std::move(fresh);
    running.isolation = std::nullopt;
  } else {
    running.context = new_test_context(test, plan.capture, plan.output_limit);
    running.isolation = std::nullopt;
  }
}

test_record run_one(const running_test& running) {
  if (running.isolation) {
    return run_isolated(*running.test, running.capture, *running.isolation, running.output_limit);
  }
  test_record record = run_test(running.context);
  add_harness_note(record, running.capture);
  return record;
}

void run_on_own_thread(void* argument) noexcept;

/// Whether the thread of `done` may go on to the next test in the run's order itself, so that the
/// main thread is not on the way from one test to the next. A failed test leaves that to the main
/// thread, which may stop the run or try the test again.
bool may_start_successor(const running_test& done) noexcept {
  return done.queue->chaining.load(std::memory_order_relaxed) && !is_failure(done.record.result) &&
         platform::interrupting_signal() == 0;
}

/// Under the queue's lock: claims the next test in the run's order that no thread has started and
/// readies a free slot for it (with `fresh`, if given), for the main thread to announce; nullptr
/// when there is none, or no free slot. The context of the slot's last test goes to `retired`, for
/// the caller to free once it has let go of the lock.
running_test* claim_successor(completion_queue& queue, std::shared_ptr<test_context>& fresh,
                              std::shared_ptr<test_context>& retired) noexcept {
  const auto& tests = *queue.tests;
  std::size_t index = queue.next.load(std::memory_order_relaxed);
  while (index < tests.size() && tests[index].ignored) {
    ++index;
  }
  if (!queue.chaining || index == tests.size() || queue.idle.empty()) {
    queue.next.store(index, std::memory_order_relaxed);
    return nullptr;
  }
  running_test* next = queue.idle.back();
  queue.idle.pop_back();
  retired = std::move(next->context);
  prepare(*next, *tests[index].test, *queue.plan, queue, {}, std::move(fresh));
  queue.started_by_test_thread[index] = next;
  queue.next.store(index + 1, std::memory_order_release);
  return next;
}

/// Under the queue's lock: gives back the test just claimed, which no thread has started, for the
/// main thread to start.
void unclaim(completion_queue& queue, running_test& claimed) noexcept {
  const std::size_t index = queue.next.load(std::memory_order_relaxed) - 1;
  queue.started_by_test_thread[index] = nullptr;
  queue.next.store(index, std::memory_order_relaxed);
  queue.idle.push_back(&claimed);
}

/// Starts the next test in the run's order on a new thread, from the thread of a test that passed.
void start_successor(running_test& done) noexcept {
  completion_queue& queue = *done.queue;
  if (!may_start_successor(done)) {
    return;
  }
  running_test* next = nullptr;
  std::shared_ptr<test_context> no_context;
  std::shared_ptr<test_context> retired;
  {
    std::lock_guard lock(queue.mutex);
    next = claim_successor(queue, no_context, retired);
    if (next == nullptr) {
      return;
    }
    next->handle_pending = true;
  }
  // A new thread gets the signal mask and affinity of the thread that creates it: the harness's,
  // not what the test just ended left on this one.
  queue.harness_settings.apply_to_current_thread();
  auto started = platform::test_thread::start(queue.plan->test_stack_size, run_on_own_thread, next);
  if (auto* thread = std::get_if<platform::test_thread>(&started)) {
    done.successor = next;
    done.successor_thread = std::move(*thread);
    return;
  }
  // The system refuses a thread: the successor runs here, and starts no other.
  next->handle_pending = false;
  platform::set_current_thread_name(next->test->name);
  next->record = run_one(*next);
  queue.push(next);
}

/// The body of a test's thread.
void run_on_own_thread(void* argument) noexcept {
  auto& running = *static_cast<running_test*>(argument);
  platform::set_current_thread_name(running.test->name);
  running.record = run_one(running);
  start_successor(running);
  running.queue->push(&running);
}

/// The body of a reused thread's turn: the test it was given, then, while tests pass, the next
/// ones in the run's order that no thread has claimed, each reported as it ends: by the worker
/// itself while the main thread sleeps (see schedule::report_for_main), else handed to the main
/// thread. The worker is back among the idle ones before it lets go of the lock after its last
/// test, so that the main thread finds it there for the next test it starts itself.
void run_on_reused_thread(void* argument) noexcept {
  auto* running = static_cast<running_test*>(argument);
  completion_queue& queue = *running->queue;
  for (;;) {
    platform::set_current_thread_name(running->test->name);
    running->record = run_one(*running);
    const bool go_on = may_start_successor(*running);
    running_test* next = nullptr;
    // Made and freed outside the lock, which the other threads wait for meanwhile.
    std::shared_ptr<test_context> fresh =
        go_on && !queue.plan->isolate
            ? new_test_context(*running->test, queue.plan->capture, queue.plan->output_limit)
            : nullptr;
    std::shared_ptr<test_context> retired;
    bool wake = true;
    {
      const auto lock = lock_spinning(queue.mutex);
      // Reports waiting for the main thread go first: it is on its way.
      const bool reporting =
          go_on && queue.main_parked && queue.finished.empty() && queue.reports_for != nullptr;
      // With one test thread a test's line is begun before it runs: the worker goes on only to a
      // test it announces itself.
      const bool one_at_a_time = queue.plan->threads == 1;
      next =
          go_on && (reporting || !one_at_a_time) ? claim_successor(queue, fresh, retired) : nullptr;
      if (reporting) {
        wake = report_for_main(*queue.reports_for, *running);
        if (one_at_a_time && next != nullptr && !next->busy) {
          unclaim(queue, *next);
          next = nullptr;
          wake = true;
        }
        queue.main_must_look = queue.main_must_look || wake;
      } else {
        queue.finished.push_back(running);
      }
      if (next != nullptr) {
        next->runner = running->runner;
      } else {
        queue.idle_workers.push_back(running->runner);
      }
    }
    if (wake) {
      queue.ready.notify_one();
    }
    if (next == nullptr) {
      return;
    }
    // As the worker does before the test it is given.
    queue.harness_settings.apply_to_current_thread();
    running = next;
  }
}

class schedule {
 public:
  schedule(const run_plan& plan, const event_sink& emit) : plan_(plan), emit_(emit) {}

  run_counts run(const std::vector<planned_test>& tests) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->tests = &tests;
      shared_->plan = &plan_;
      // One test at a time on a new thread each keeps the main thread between tests: its line is
      // begun before it runs. A reused thread begins that line itself (see run_on_reused_thread).
      shared_->chaining = plan_.threads > 1 || plan_.reuse_threads;
      shared_->started_by_test_thread.assign(shared_->chaining ? tests.size() : 0, nullptr);
      shared_->harness_settings = platform::thread_settings::of_current_thread();
      if (shared_->chaining && plan_.reuse_threads) {
        shared_->reports_for = this;
      }
      if (shared_->chaining) {
        // A slot for each running test and one for each successor being started. Reused threads
        // go on from one test to the next as long as there is a free slot, so they get room for
        // tests that wait for the main thread to report them.
        const std::size_t per_thread = plan_.reuse_threads ? reused_slots_per_thread : 2;
        const std::size_t slots = std::min(tests.size(), per_thread * plan_.threads);
        for (std::size_t i = 0; i < slots; ++i) {
          slots_.push_back(std::make_unique<running_test>());
          shared_->idle.push_back(slots_.back().get());
        }
        shared_->finished.reserve(slots_.size());
      }
    }
    // Every step reads the position again: while this thread waits, a worker may have moved it
    // on (see report_for_main).
    next_index_ = 0;
    while (next_index_ < tests.size()) {
      const planned_test& planned = tests[next_index_];
      if (stopped_ || platform::interrupting_signal() != 0) {
        break;
      }
      if (planned.ignored) {
        finish_ignored(planned);
        ++next_index_;
        continue;
      }
      if (running_count() >= plan_.threads && running_count() != 0) {
        wait_for_completion();
        continue;
      }
      // Passed before the test starts: with one test thread, starting it waits for it.
      const std::size_t index = next_index_++;
      if (running_test* running = claim(index)) {
        announce(*running);
      } else {
        start(*planned.test);
      }
    }
    stop_chaining();
    while (running_count() != 0) {
      wait_for_completion();
    }
    counts_.interrupted_by = platform::interrupting_signal();
    return counts_;
  }

  /// Called by a worker whose test passed, under the queue's lock, while this thread sleeps for
  /// reports and none waits: reports `done` and goes on as this thread would, announcing the
  /// tests the workers started and collecting those that passed, as far as it can without
  /// waiting or starting a test. True when this thread has something to do: a test to start, a
  /// failure to judge, the end of the run or of its tests.
  bool report_for_main(running_test& done) {
    reporting_for_main_ = true;
    if (done.busy) {
      announced_finished_.push_back(&done);
    } else {
      done.finished_early = true;
    }
    const bool look = go_on_for_main();
    give_back_released();
    reporting_for_main_ = false;
    return look;
  }

 private:
  bool go_on_for_main() {
    const auto& tests = *shared_->tests;
    for (;;) {
      while (!announced_finished_.empty()) {
        running_test& finished = *announced_finished_.front();
        if (is_failure(finished.record.result) || over_time_limit(finished.record)) {
          return true;  // retried, or the end of the run: this thread's call
        }
        announced_finished_.erase(announced_finished_.begin());
        finish(collect(finished));
      }
      if (stopped_ || platform::interrupting_signal() != 0 || next_index_ == tests.size()) {
        return true;
      }
      const planned_test& planned = tests[next_index_];
      if (plan_.threads == 1 && running_count() != 0) {
        return false;  // one test at a time: nothing more is reported while it runs
      }
      if (planned.ignored) {
        finish_ignored(planned);
      } else if (running_count() >= plan_.threads) {
        return false;  // this thread would wait for a report, as it does
      } else if (next_index_ < shared_->next.load(std::memory_order_relaxed)) {
        announce(*shared_->started_by_test_thread[next_index_]);
      } else {
        return true;  // a test for this thread to start
      }
      ++next_index_;
    }
  }

  void finish_ignored(const planned_test& planned) {
    finish(test_record{.test = planned.test,
                       .result = outcome::ignored,
                       .message = std::string(planned.test->ignore_message.value_or(""))});
  }

  std::size_t running_count() const { return busy_count_; }

  /// Claims test `index` for the main thread to start, or gives the slot of the test thread that
  /// started it already.
  running_test* claim(std::size_t index) {
    // Most tests are claimed by test threads well before this thread comes to them.
    if (index < shared_->next.load(std::memory_order_acquire)) {
      return shared_->started_by_test_thread[index];
    }
    const auto lock = lock_spinning(shared_->mutex);
    give_back_released();
    if (index < shared_->next.load(std::memory_order_relaxed)) {
      return shared_->started_by_test_thread[index];
    }
    shared_->next.store(index + 1, std::memory_order_relaxed);
    return nullptr;
  }

  /// No test thread starts another from now on; those they started are announced, in order.
  void stop_chaining() {
    std::vector<running_test*> unannounced;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->chaining = false;
      // (Without chaining there is no such test, and no room for one.)
      const std::size_t end = std::min(shared_->next.load(std::memory_order_relaxed),
                                       shared_->started_by_test_thread.size());
      for (std::size_t index = next_index_; index < end; ++index) {
        if (running_test* running = shared_->started_by_test_thread[index]) {
          unannounced.push_back(running);
          shared_->started_by_test_thread[index] = nullptr;
        }
      }
    }
    for (running_test* running : unannounced) {
      announce(*running);
    }
  }

  /// Reports the start of a test that a test thread started: it is running, so it is reported in
  /// full even if the run stops meanwhile.
  void announce(running_test& running) {
    if (!emit_(test_started{running.test})) {
      set_stopped();
    }
    running.busy = true;
    ++busy_count_;
    if (running.finished_early) {
      running.finished_early = false;
      announced_finished_.push_back(&running);
    }
  }

  void set_stopped() {
    stopped_ = true;
    if (reporting_for_main_) {
      shared_->chaining = false;  // a worker reports for this thread and holds the lock
      return;
    }
    std::lock_guard lock(shared_->mutex);
    shared_->chaining = false;
  }

  /// Frees a slot; it goes back to the test threads the next time this thread takes the lock
  /// anyway, so that freeing costs no lock of its own.
  /// The slot's context stays until the slot is readied again, so that the test thread that
  /// readies it frees it, not this one.
  void release(running_test& slot) {
    slot.busy = false;
    released_.push_back(&slot);
  }

  /// Under the queue's lock: the slots freed since the last time, free for any thread again.
  void give_back_released() {
    shared_->idle.insert(shared_->idle.end(), released_.begin(), released_.end());
    released_.clear();
  }

  /// A free slot; new ones when every slot is taken, with room for them in the completion queue.
  running_test& take_slot() {
    std::lock_guard lock(shared_->mutex);
    give_back_released();
    if (shared_->idle.empty()) {
      // Room for the slots that test threads take for their successors as well.
      const std::size_t more = shared_->chaining ? 2 : 1;
      for (std::size_t i = 0; i < more; ++i) {
        slots_.push_back(std::make_unique<running_test>());
        shared_->idle.reserve(slots_.size());
        shared_->idle.push_back(slots_.back().get());
      }
      shared_->finished.reserve(slots_.size());
    }
    running_test& slot = *shared_->idle.back();
    shared_->idle.pop_back();
    return slot;
  }

  /// Starts a test, or its next try after the failed ones in `earlier_tries`; a retry is not a
  /// new start for the reports.
  void start(const test_descriptor& test, std::vector<test_record> earlier_tries = {}) {
    if (earlier_tries.empty() && !emit_(test_started{&test})) {
      set_stopped();
      return;
    }
    running_test& running = take_slot();
    running.busy = true;
    ++busy_count_;
    prepare(running, test, plan_, *shared_, std::move(earlier_tries));
    if (const auto failure = launch(running)) {
      if (!failure->would_block) {
        report_main_thread_failure("failed to spawn thread to run test: " + failure->error.message);
        counts_.main_thread_failed = true;
        set_stopped();
        --busy_count_;
        release(running);
        return;
      }
      // The system refuses more threads for now: run this one here instead.
      running.record = run_one(running);
      shared_->push(&running);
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
    running.runner = idle_worker();
    if (running.runner == nullptr) {
      auto started = worker::start(plan_.test_stack_size);
      if (auto* failure = std::get_if<platform::thread_start_failure>(&started)) {
        return std::move(*failure);
      }
      workers_.push_back(std::move(std::get<std::unique_ptr<worker>>(started)));
      running.runner = workers_.back().get();
      std::lock_guard lock(shared_->mutex);
      shared_->idle_workers.reserve(workers_.size());
    }
    running.runner->run(run_on_reused_thread, &running);
    return std::nullopt;
  }

  worker* idle_worker() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->idle_workers.empty()) {
      return nullptr;
    }
    worker* idle = shared_->idle_workers.back();
    shared_->idle_workers.pop_back();
    return idle;
  }

  /// Takes what a test that reported in hands over: the thread of the successor it started. True
  /// when the test itself has been announced and can be collected.
  bool take_report(running_test& running) {
    if (running.successor != nullptr) {
      running_test& successor = *std::exchange(running.successor, nullptr);
      successor.handle_pending = false;
      if (successor.awaiting_handle) {
        // It ended and was reported already; only its thread was left to join.
        successor.awaiting_handle = false;
        running.successor_thread.join();
        release(successor);
      } else {
        successor.thread = std::move(running.successor_thread);
      }
    }
    if (!running.busy) {
      running.finished_early = true;
      return false;
    }
    return true;
  }

  /// The next announced test that reported in, waiting for one as long as it takes; nullptr when
  /// the run was interrupted meanwhile and its tests abandoned.
  running_test* next_finished() {
    for (;;) {
      if (!announced_finished_.empty()) {
        running_test* running = announced_finished_.front();
        announced_finished_.erase(announced_finished_.begin());
        return running;
      }
      auto lock = lock_spinning(shared_->mutex);
      give_back_released();
      while (shared_->finished.empty() && !shared_->main_must_look) {
        const auto deadline = next_deadline();
        // Parked, workers report for this thread (see report_for_main) and wake it only when it
        // has something to do; it does not spin meanwhile, which would take a processor from
        // them.
        shared_->main_parked = true;
        const bool timed_out =
            deadline ? shared_->ready.wait_until(lock, *deadline) == std::cv_status::timeout
                     : (shared_->ready.wait(lock), false);
        shared_->main_parked = false;
        if (timed_out) {
          lock.unlock();
          warn_long_running();
          stop_if_hung();
          if (abandon_interrupted_tests()) {
            return nullptr;
          }
          lock.lock();
        }
      }
      if (std::exchange(shared_->main_must_look, false) && shared_->finished.empty()) {
        return nullptr;  // a worker moved the run on: the caller looks again
      }
      // All that reported in, at once: a test thread reports in without waking this one as long
      // as it has not gone to sleep.
      arrived_.reserve(shared_->finished.capacity());
      arrived_.swap(shared_->finished);
      lock.unlock();
      for (running_test* running : arrived_) {
        if (take_report(*running)) {
          announced_finished_.push_back(running);
        }
      }
      arrived_.clear();
    }
  }

  void wait_for_completion() {
    running_test* finished = next_finished();
    if (finished == nullptr) {
      return;
    }
    test_record record = collect(*finished);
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

  /// A test that reported in: its thread joined (or left to join once it is handed over), its
  /// slot freed, its record judged by its time limit and carrying the failed tries before it.
  test_record collect(running_test& running) {
    test_record record = std::move(running.record);
    record.failed_tries = std::move(running.earlier_tries);
    --busy_count_;
    if (running.handle_pending) {
      running.busy = false;
      running.awaiting_handle = true;
    } else {
      running.thread.join();
      release(running);
    }
    apply_time_limit(record);
    return record;
  }

  /// When the next long-running warning is due, or a test in this process passes the timeout.
  std::optional<clock::time_point> next_deadline() const {
    std::optional<clock::time_point> earliest;
    bool in_process = false;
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
      in_process = in_process || running->context != nullptr;
    }
    // Workers that report for this thread announce tests it has not seen: it looks again as
    // often as for an interrupt.
    if (in_process || shared_->reports_for != nullptr) {
      consider(clock::now() + interrupt_check_interval);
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
    set_stopped();
    stop_chaining();
    // Tests that finished meanwhile are reported as they ended.
    std::vector<running_test*> done;
    {
      std::lock_guard lock(shared_->mutex);
      done.swap(shared_->finished);
    }
    for (running_test* finished : done) {
      if (take_report(*finished)) {
        announced_finished_.push_back(finished);
      }
    }
    for (running_test* finished : std::exchange(announced_finished_, {})) {
      finish(collect(*finished));
    }
    (void)queue_.release();
    std::vector<running_test*> idle;
    std::vector<running_test*> abandoned;
    {
      std::lock_guard lock(shared_->mutex);
      give_back_released();
      for (auto& slot : slots_) {
        if (slot->busy) {
          // Left with its thread, which is never joined.
          abandoned.push_back(slot.release());
        } else if (std::find(shared_->idle.begin(), shared_->idle.end(), slot.get()) !=
                   shared_->idle.end()) {
          idle.push_back(slot.get());
        } else {
          // Taken by a test thread, or waiting for its thread to be handed over: left as it is.
          (void)slot.release();
        }
      }
      std::erase(slots_, nullptr);
      shared_->idle = std::move(idle);
      // A worker that is not waiting for a test may be stuck in one: it is never joined.
      for (auto& reused : workers_) {
        if (std::find(shared_->idle_workers.begin(), shared_->idle_workers.end(), reused.get()) ==
            shared_->idle_workers.end()) {
          worker::abandon(std::move(reused));
        }
      }
      std::erase(workers_, nullptr);
    }
    for (running_test* slot : abandoned) {
      running_test& running = *slot;
      --busy_count_;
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
    return true;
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
          set_stopped();
        }
      }
    }
  }

  bool over_time_limit(const test_record& record) const {
    return plan_.ensure_time && record.result == outcome::passed &&
           record.duration > limit_for(plan_.limits, record.test->kind).critical;
  }

  void apply_time_limit(test_record& record) const {
    if (over_time_limit(record)) {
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
          set_stopped();
        }
        break;
    }
    if (!emit_(test_finished{std::move(record)})) {
      set_stopped();
    }
  }

  const run_plan& plan_;
  const event_sink& emit_;
  std::unique_ptr<completion_queue> queue_ = std::make_unique<completion_queue>();
  /// The queue, still there after an interrupt has left it to the tests that never end.
  completion_queue* shared_ = queue_.get();
  std::vector<std::unique_ptr<running_test>> slots_;
  /// With reused threads, every worker; they end, and are joined, before the queue goes.
  std::vector<std::unique_ptr<worker>> workers_;
  /// Announced tests that reported in, in the order they did, for the main thread to collect.
  std::vector<running_test*> announced_finished_;
  /// The tests that reported in since the main thread last looked.
  std::vector<running_test*> arrived_;
  /// Slots freed and not yet given back (see release).
  std::vector<running_test*> released_;
  std::size_t busy_count_ = 0;
  /// The first test in the run's order that the main thread has not reported or announced.
  std::size_t next_index_ = 0;
  run_counts counts_;
  bool stopped_ = false;
  /// A worker is reporting for this thread (see report_for_main), holding the queue's lock.
  bool reporting_for_main_ = false;
};

bool report_for_main(schedule& main, running_test& done) {
  return main.report_for_main(done);
}

}  // namespace

run_counts run_schedule(const std::vector<planned_test>& tests, const run_plan& plan,
                        const event_sink& emit) {
  return schedule(plan, emit).run(tests);
}

}  // namespace harness::impl
