#pragma once

#include <functional>
#include <string>

#include "harness/descriptor.hpp"

namespace harness::impl {

/// Extra text to write to standard output when a test crashes the process, after its captured
/// output (machine-readable formats use it to finish their document).
using crash_completion =
    std::function<std::string(const test_descriptor& crashed, const std::string& output)>;

/// While alive, a crash that cannot be caught (fatal signal, std::terminate) on a test's thread
/// first writes that test's captured output to standard output, so nothing it printed is lost;
/// the process then dies as it would have.
class crash_guard {
 public:
  explicit crash_guard(crash_completion completion);
  ~crash_guard();
  crash_guard(const crash_guard&) = delete;
  crash_guard& operator=(const crash_guard&) = delete;

 private:
  crash_completion completion_;
};

}  // namespace harness::impl
