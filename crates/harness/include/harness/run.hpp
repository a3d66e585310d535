#pragma once

#include "harness/cxx20.hpp"

#include <chrono>
#include <span>

#include "harness/descriptor.hpp"

namespace harness {

/// Settings a test program fixes when it builds; everything else comes from the command line and
/// the environment.
struct run_settings {
  /// With several test threads, a test running this long is reported once as long-running.
  std::chrono::milliseconds long_running_warning_after = std::chrono::seconds(60);
  /// Accept the gated options (the JSON and JUnit formats, --shuffle, --fail-fast, timing, ...)
  /// and their environment variables without -Z unstable-options, for programs whose users rely
  /// on them.
  bool gated_options_stable = false;
  /// Run each test in a child process of its own unless the command line forces the tests into
  /// the harness's process (--force-run-in-process): for programs whose tests may crash or hang.
  bool isolate_tests = false;
  /// Run the tests on a fixed set of threads, as many as the test threads, one test after another
  /// on each, instead of a new thread per test (also HARNESS_REUSE_THREADS). Each test still has
  /// its own capture, thread name, context and timeout, but thread-local state carries over from
  /// one test to the next on the same thread, tests share thread ids, and thread-local objects are
  /// destroyed at the end of the run.
  bool reuse_threads = false;
};

/// Every test declared with HARNESS_TEST in the program, in ascending byte order of names.
std::span<const test_descriptor* const> registered_tests();

/// Runs the tests that the command line selects and writes the report. Returns the exit status:
/// 0 when no selected test failed, 101 otherwise (also for a rejected command line).
[[nodiscard]] int run_tests(std::span<const test_descriptor* const> tests, int argc,
                            const char* const* argv, const run_settings& settings = {});

/// `run_tests`, ending the process with status 101 when the run did not succeed.
void run(std::span<const test_descriptor* const> tests, int argc, const char* const* argv,
         const run_settings& settings = {});

}  // namespace harness

/// A main() that runs every declared test.
#define HARNESS_MAIN()                                         \
  int main(int argc, char** argv) {                            \
    ::harness::run(::harness::registered_tests(), argc, argv); \
    return 0;                                                  \
  }
