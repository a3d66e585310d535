// The README's fixture with a directory, used by several tests at once: each must see only what
// it wrote itself, whether they run as threads of one process or as processes (ctest -j).
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness/harness.hpp"
#include "harness/test_dir.hpp"

// Example: a fixture with a directory
struct scratch {
  std::filesystem::path dir = harness::test_dir();  // the test's own, made on first use
};

HARNESS_FIXTURE_TEST(starts_in_an_empty_directory, scratch) {
  harness::check(std::filesystem::is_empty(dir));
}
// End

namespace {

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
