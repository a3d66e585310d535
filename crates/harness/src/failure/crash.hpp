#pragma once

#include <functional>

#include "events/events.hpp"

namespace harness::impl {

/// Hears that a test is taking the process down, on the crashing thread and possibly inside a
/// signal handler: it should write what the reports still owe and return.
using crash_listener = std::function<void(const test_crashed&)>;

/// While alive, a crash that cannot be caught (fatal signal, std::terminate) on a test's thread is
/// first told to `listener` with the test's captured output, so nothing it printed is lost; then
/// "thread 'NAME' (ID) crashed: WHY" goes to standard error and the process dies as it would
/// have.
class crash_guard {
 public:
  explicit crash_guard(crash_listener listener);
  ~crash_guard();
  crash_guard(const crash_guard&) = delete;
  crash_guard& operator=(const crash_guard&) = delete;

 private:
  crash_listener listener_;
};

}  // namespace harness::impl
