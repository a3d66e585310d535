#pragma once

#include <functional>

#include "events/events.hpp"

namespace harness::impl {

/// Hears that a test is taking the process down, on the crashing thread and possibly inside a
/// signal handler: it should write what the reports still owe and return.
using crash_listener = std::function<void(const test_crashed&)>;

/// While alive, a crash that cannot be caught (fatal signal, std::terminate) is first told to
/// `listener` with the crashing thread's test and its captured output (no test on a thread of no
/// test), so nothing it printed is lost; then "thread 'NAME' (ID) crashed: WHY" goes to standard
/// error and the process dies as it would have, within a few seconds even if the report hangs.
/// exit() and quick_exit() called meanwhile (by a test: the harness's own exits come after) are
/// told to `listener` the same way, "error: test NAME ended the process during the run (...)"
/// goes to standard error, and the process ends with 101. _exit() cannot be seen from inside.
class crash_guard {
 public:
  explicit crash_guard(crash_listener listener);
  ~crash_guard();
  crash_guard(const crash_guard&) = delete;
  crash_guard& operator=(const crash_guard&) = delete;

 private:
  crash_listener listener_;
};

/// Registers the exit() and quick_exit() handlers of crash_guard, once per process (a guard does
/// so itself): they do nothing while no guard is alive.
void register_exit_handlers();

}  // namespace harness::impl
