#pragma once

#include "harness/language.hpp"

#include <chrono>
#include <cstddef>
#include <type_traits>

#include "harness/descriptor.hpp"

namespace harness {

/// The tests a program runs: a view of descriptor pointers, as `registered_tests()` returns it.
/// Made from any contiguous container of them (a C array, std::array, std::vector, std::span); in
/// C++20 it converts to `std::span<const test_descriptor* const>`. The same type in both language
/// modes, since it crosses into the library.
class test_list {
 public:
  using value_type = const test_descriptor*;
  using iterator = const test_descriptor* const*;

  constexpr test_list() noexcept = default;
  constexpr test_list(const test_descriptor* const* data, std::size_t size) noexcept
      : data_(data), size_(size) {}
  // Implicit, as std::span converts: the tables are handed to `run` as they are.
  template <std::size_t N>
  constexpr test_list(const test_descriptor* const (&tests)[N]) noexcept : data_(tests), size_(N) {}
  template <
      class Container,
      std::enable_if_t<std::is_convertible_v<decltype(std::declval<const Container&>().data()),
                                             const test_descriptor* const*>,
                       int> = 0,
      class = decltype(std::declval<const Container&>().size())>
  constexpr test_list(const Container& tests) noexcept
      : data_(tests.data()), size_(static_cast<std::size_t>(tests.size())) {}

  [[nodiscard]] constexpr iterator begin() const noexcept { return data_; }
  [[nodiscard]] constexpr iterator end() const noexcept { return data_ + size_; }
  [[nodiscard]] constexpr iterator data() const noexcept { return data_; }
  [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
  [[nodiscard]] constexpr bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] constexpr const test_descriptor* operator[](std::size_t index) const noexcept {
    return data_[index];
  }

 private:
  const test_descriptor* const* data_ = nullptr;
  std::size_t size_ = 0;
};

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
test_list registered_tests();

/// Runs the tests that the command line selects and writes the report. Returns the exit status:
/// 0 when no selected test failed, 101 otherwise (also for a rejected command line).
[[nodiscard]] int run_tests(test_list tests, int argc, const char* const* argv,
                            const run_settings& settings = {});

/// `run_tests`, ending the process with status 101 when the run did not succeed.
void run(test_list tests, int argc, const char* const* argv, const run_settings& settings = {});

}  // namespace harness

/// A main() that runs every declared test.
#define HARNESS_MAIN()                                         \
  int main(int argc, char** argv) {                            \
    ::harness::run(::harness::registered_tests(), argc, argv); \
    return 0;                                                  \
  }
