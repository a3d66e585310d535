#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "harness/descriptor.hpp"
#include "harness/source_location.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

/// What a running test's threads share: where their output goes and whether one of them failed.
/// Made only by std::make_shared: a thread that a test starts shares it (current_test_context).
struct test_context : std::enable_shared_from_this<test_context> {
  const test_descriptor* test = nullptr;
  bool capturing = true;
  bool backtraces = false;  // whether failures raised on the test's threads record one

  std::mutex mutex;
  std::string output;          // captured bytes, guarded by `mutex`
  bool helper_failed = false;  // guarded by `mutex`

  void append(std::string_view bytes) {
    std::lock_guard lock(mutex);
    output.append(bytes);
  }
  std::string take_output() {
    std::lock_guard lock(mutex);
    return std::move(output);
  }
};

/// What a test's print to a standard stream throws when the stream cannot be written: the test
/// stops as a failed check would.
struct print_failure {
  const char* stream_name;  // "stdout" or "stderr"
  platform::os_error error;
  source_location where;
  std::vector<std::string> backtrace;  // empty unless the test's context asks for one
};

/// The calling thread's test, or nullptr on a thread that belongs to no test.
test_context* thread_test_context() noexcept;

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
