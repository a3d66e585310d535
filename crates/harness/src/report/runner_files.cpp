/*
 * Creates empty marker files for an outer test runner, and removes the premature-exit one when its
 * marker object is destroyed.
 */
#include "report/runner_files.hpp"

#include <cstdio>

#include "harness/check.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

result<void> touch_runner_file(const std::optional<std::string>& path, std::string_view what) {
  if (!path) {
    return {};
  }
  auto created = platform::create_file(*path);
  if (!created) {
    return main_thread_error("cannot create the " + std::string(what) + " " +
                             harness::quoted(*path) + ": " + created.error().message);
  }
  std::fclose(*created);
  return {};
}

result<void> premature_exit_marker::create() {
  HARNESS_TRY(touch_runner_file(path_, "premature exit file"));
  // Set only after success, so that the destructor leaves alone a file that could not be created.
  created_ = true;
  return {};
}

premature_exit_marker::~premature_exit_marker() {
  // `created_` is also true when there was no path, hence the second condition.
  if (created_ && path_) {
    (void)platform::remove_file(*path_);
  }
}

}  // namespace harness::impl
