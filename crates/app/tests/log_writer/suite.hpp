#pragma once

// Shared helpers of the log writer's own suite.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <brenvok/logging.hpp>
#include "harness/harness.hpp"
#include "support/test_files.hpp"
#include "tests_support/child_process.hpp"

namespace log_writer_suite {

namespace fs = std::filesystem;
namespace support = app::test_support;
using app::logging::io_error;
using app::logging::io_error_kind;
using app::logging::LogConfig;

/// File name -> content of a log directory.
using files = std::map<std::string, std::string>;

/// A fresh, absent directory for one case, under a scratch root of the current user's own.
inline fs::path fresh_dir(std::string_view name) {
  const std::string root = "brenvok_log_writer_tests" + support::user_suffix();
  return harness::unwrap(support::fresh_scratch_dir(root, name));
}

/// log_writer_probe, the one-call program built beside this suite.
inline fs::path probe_program() {
  return support::sibling_program("log_writer_probe");
}

/// The environment that makes a child take `temp` for the user's temporary directory (TMPDIR on
/// POSIX, TMP and TEMP on Windows).
inline std::map<std::string, std::string> temporary_directory_environment(const fs::path& temp) {
  return {{"TMPDIR", temp.string()}, {"TMP", temp.string()}, {"TEMP", temp.string()}};
}

/// Starts a program built beside this suite, with `temp` as its temporary directory and the
/// variables `more`.
inline tests_support::child_process start_sibling(
    std::string_view program, const std::vector<std::string>& arguments, const fs::path& temp,
    const std::map<std::string, std::string>& more = {}) {
  std::map<std::string, std::string> environment = temporary_directory_environment(temp);
  for (const auto& [name, value] : more) {
    environment.insert_or_assign(name, value);
  }
  return tests_support::start_child(support::sibling_program(program).string(), arguments,
                                    environment);
}

/// Lets `child` go on, waits for its end and gives its exit status and output as the suite's
/// checks read them: an end by a signal counts as 128 + its number, as a shell reports it.
inline support::command_output finish(tests_support::child_process& child) {
  tests_support::child_result ended = tests_support::finish_child(child);
  return support::command_output{ended.exit_status.value_or(128 + ended.signal.value_or(0)),
                                 std::move(ended.output)};
}

inline std::string archive(std::size_t index) {
  return app::logging::archive_name(index);
}

/// Creates `dir` and writes every file of `contents` into it.
inline void put_files(const fs::path& dir, const files& contents) {
  harness::unwrap(support::create_directories(dir));
  for (const auto& [name, content] : contents) {
    harness::unwrap(support::write_text(dir / name, content));
  }
}

/// Checks that `dir` holds exactly `expected`, no more and no less.
inline void check_files(const fs::path& dir, const files& expected, std::string_view context,
                        harness::source_location where = harness::source_location::current()) {
  harness::check_eq(harness::unwrap(support::snapshot(dir), where), expected,
                    std::string(context) + ": the files in the directory", where);
}

/// Checks the kind and the OS error code of an error.
inline void check_error(const io_error& error, io_error_kind kind, std::optional<int> os_code,
                        std::string_view context,
                        harness::source_location where = harness::source_location::current()) {
  const harness::context here(std::string(context) + ": " + app::logging::debug_form(error));
  harness::check_eq(app::logging::to_string(error.kind), app::logging::to_string(kind),
                    "the error's kind", where);
  harness::check_eq(error.os_code, os_code, "the error's os code", where);
}

/// Checks the step and the paths that an error names.
inline void check_where(const io_error& error, std::string_view operation,
                        const std::vector<fs::path>& paths, std::string_view context,
                        harness::source_location where = harness::source_location::current()) {
  const harness::context here(std::string(context) + ": " + app::logging::debug_form(error));
  harness::check_eq(error.operation, operation, "the failing step", where);
  harness::check_eq(error.paths, paths, "the paths it names", where);
}

/// The error of a result that should have failed, or a test failure.
template <class Result>
io_error expect_error(Result&& result, std::string_view context,
                      harness::source_location where = harness::source_location::current()) {
  if (result.has_value()) {
    harness::fail(std::string(context) + ": expected an error, the call succeeded", where);
  }
  return std::forward<Result>(result).error();
}

}  // namespace log_writer_suite
