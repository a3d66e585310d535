// The README's temporary-directory fixture, used by several tests at once: each must see only
// what it wrote itself, whether they run as threads of one process or as processes (ctest -j).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "harness/harness.hpp"

namespace {

// A new directory under the temporary directory: a random part tells processes apart, a counter
// tells apart the fixtures of one process.
std::filesystem::path unique_temp_dir(std::string_view stem) {
  static const std::string process_tag = std::to_string(std::random_device{}());
  static std::atomic<unsigned> counter{0};
  return std::filesystem::temp_directory_path() /
         (std::string(stem) + "_" + process_tag + "_" + std::to_string(counter++));
}

struct scratch {
  std::filesystem::path dir = unique_temp_dir("my_tests");
  scratch() { std::filesystem::create_directories(dir); }
  ~scratch() {
    std::error_code ignored;  // a clean-up that fails leaves a directory behind, nothing worse
    std::filesystem::remove_all(dir, ignored);
  }
};

// Writes a file, gives the other tests time to do the same, and finds its own file alone.
void write_and_find_alone(const std::filesystem::path& dir, const std::string& name) {
  harness::check(std::filesystem::is_empty(dir), "starts in an empty directory");
  std::ofstream(dir / name) << name;
  for (int round = 0; round < 200; ++round) {
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
      ++files;
    }
    harness::check_eq(files, 1, "the directory holds this test's file alone");
    std::this_thread::yield();
  }
}

}  // namespace

HARNESS_FIXTURE_TEST(first_test_sees_its_own_directory, scratch) {
  write_and_find_alone(dir, "first");
}

HARNESS_FIXTURE_TEST(second_test_sees_its_own_directory, scratch) {
  write_and_find_alone(dir, "second");
}

HARNESS_FIXTURE_TEST(third_test_sees_its_own_directory, scratch) {
  write_and_find_alone(dir, "third");
}

HARNESS_MAIN()
