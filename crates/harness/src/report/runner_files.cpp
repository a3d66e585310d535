/*
 * Creates the empty files an outer runner asks for, and removes the premature exit file when its
 * marker is destroyed. Having no path counts as success.
 */
#include "report/runner_files.hpp"

#include <cstdio>
#include <variant>

#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

bool touch_runner_file(const std::optional<std::string>& path, std::string_view what) {
  if (!path) {
    return true;
  }
  auto created = platform::create_file(*path);
  if (const auto* error = std::get_if<platform::os_error>(&created)) {
    report_main_thread_failure("cannot create the " + std::string(what) + " " +
                               harness::quoted(*path) + ": " + error->message);
    return false;
  }
  std::fclose(std::get<std::FILE*>(created));
  return true;
}

bool premature_exit_marker::create() {
  created_ = touch_runner_file(path_, "premature exit file");
  return created_;
}

premature_exit_marker::~premature_exit_marker() {
  // created_ is also true when there was no path, hence the second test; a file that could not be
  // created is not removed.
  if (created_ && path_) {
    (void)platform::remove_file(*path_);
  }
}

}  // namespace harness::impl
