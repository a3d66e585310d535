#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace tests_support {

/// `name` under the system's temporary directory, with a part of this process's own: the same
/// suite run at once from two build trees (or by two CI legs) must not share its files.
inline std::filesystem::path process_temp_path(const std::string& name) {
  static const std::string process_tag = [] {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
  }();
  return std::filesystem::temp_directory_path() / (name + "_" + process_tag);
}

/// A directory of its own under the system's temporary directory, removed again at the end.
struct scratch_directory {
  std::filesystem::path path;
  explicit scratch_directory(const std::string& prefix) {
    std::random_device random;
    path = std::filesystem::temp_directory_path() /
           (prefix + "_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path);
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;
};

}  // namespace tests_support
