#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "events/events.hpp"
#include "plan/run_plan.hpp"
#include "selection/select.hpp"

namespace harness::impl {

struct run_counts {
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t ignored = 0;
  bool main_thread_failed = false;  // the harness itself failed; its report is on stderr
  /// The signal that interrupted the run (see platform::catch_interrupts), 0 if none did. Tests
  /// still running in this process then go on until the process ends, which must be soon.
  int interrupted_by = 0;
};

/// Receives every event on the thread that called `run_schedule`; returning false stops the
/// schedule (tests still running are waited for, no new test starts).
using event_sink = std::function<bool(const event&)>;

/// Starts the tests in order, each on a thread of its own named after it (with
/// `plan.reuse_threads`, on one of `plan.threads` workers, renamed for each test), at most
/// `plan.threads` at once, and reports each as it finishes. With several threads, the thread of a
/// test that passed starts the next test itself, with the harness's signal mask and affinity; the
/// reports still tell of starts and ends as if this thread had started every test. An interrupt
/// stops it: no test starts any more, tests in child processes are killed and reported as such, and
/// tests in this process are reported as they stand and left running.
run_counts run_schedule(const std::vector<planned_test>& tests, const run_plan& plan,
                        const event_sink& emit);

}  // namespace harness::impl
