/*
 * Each function does one kind of work (spinning, sleeping, churning files, printing) and returns a
 * figure taken from it for the caller to check.
 */
#include "workloads.hpp"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

namespace speed {

std::uint64_t spin_for(std::int64_t microseconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::microseconds(microseconds);
  // Counts the failing read that ends the loop too: three passes give 4, and a zero duration gives
  // 1.
  std::uint64_t reads = 1;
  while (std::chrono::steady_clock::now() < end) {
    ++reads;
  }
  return reads;
}

std::int64_t sleep_for(std::int64_t milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  const auto passed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::microseconds>(passed).count();
}

int churn_files(const std::filesystem::path& directory, int count) {
  const std::string line = "one line of a scratch file\n";
  for (int index = 0; index < count; ++index) {
    // The temporary stream closes at the end of this statement, so the line is flushed before the
    // second loop reads the size.
    std::ofstream(directory / ("file_" + std::to_string(index) + ".txt")) << line;
  }
  int whole = 0;
  for (int index = 0; index < count; ++index) {
    const auto file = directory / ("file_" + std::to_string(index) + ".txt");
    std::error_code error;
    // A missing file sets `error` instead of throwing, and simply goes uncounted.
    if (std::filesystem::file_size(file, error) == line.size() && !error) {
      ++whole;
    }
    std::filesystem::remove(file, error);
  }
  return whole;
}

int churn_files_in_new_directory(std::string_view test_name, int count) {
  // The process id separates concurrent processes; within one process, simultaneous calls need
  // different test names.
  const auto directory = std::filesystem::temp_directory_path() /
                         ("speed-" + std::to_string(::getpid()) + "-" + std::string(test_name));
  std::filesystem::create_directory(directory);
  const int whole = churn_files(directory, count);
  std::filesystem::remove_all(directory);
  return whole;
}

int print_lines(int test, int count) {
  for (int line = 0; line < count; ++line) {
    std::cout << "test " << test << ", line " << line << " of the output\n";
  }
  // Stream error bits stick, so one check covers every insertion above.
  return std::cout.good() ? count : -1;
}

}  // namespace speed
