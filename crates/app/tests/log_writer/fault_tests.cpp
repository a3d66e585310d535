// The log writer's error paths with real faults: each error comes back with its kind and OS code,
// and the files already in the directory stay as they were (or as far as the call had got).

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

using app::logging::rotate_logs;
using app::logging::write_log_line;

/// An error as POSIX reports it.
struct expected_error {
  io_error_kind kind;
  int posix_code;
};

void check_os_error(const io_error& error, expected_error expected, std::string_view context,
                    harness::source_location where = harness::source_location::current()) {
#if defined(_WIN32)
  // Windows numbers its errors its own way, and std::filesystem reports some of them as C
  // library errno values; there the failure itself and the intact files are what is checked.
  static_cast<void>(error);
  static_cast<void>(expected);
  static_cast<void>(context);
  static_cast<void>(where);
#else
  check_error(error, expected.kind, expected.posix_code, context, where);
#endif
}

/// The value of an environment variable set by the CTest entry that prepares a file system.
std::string prepared_path(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

HARNESS_TEST(directory_path_through_a_regular_file_fails_and_keeps_the_file) {
  const fs::path base = fresh_dir("directory_is_a_file");
  const files before = {{"plain_file", "keep me"}};
  put_files(base, before);
  struct path_case {
    std::string_view name;
    fs::path dir;
    expected_error error;
  };
  const path_case cases[] = {
      {"the directory is a file", base / "plain_file", {io_error_kind::not_a_directory, ENOTDIR}},
      {"a parent is a file",
       base / "plain_file" / "logs",
       {io_error_kind::not_a_directory, ENOTDIR}},
  };
  for (const auto& c : cases) {
    const io_error error = expect_error(write_log_line(c.dir, {3, 1024, false}, "x"), c.name);
    check_os_error(error, c.error, c.name);
    check_where(error, "mkdir", {base / "plain_file"}, c.name);
    check_files(base, before, c.name);
    // Rotation finds no log files there, as in a missing directory.
    harness::unwrap(rotate_logs(c.dir, 3));
    check_files(base, before, c.name);
  }
}

HARNESS_TEST(active_file_that_is_a_directory_fails_to_open) {
  const fs::path dir = fresh_dir("active_is_a_directory");
  put_files(dir / "brenvok.log", {{"inside", "i"}});
  put_files(dir, {{archive(1), "a1"}});
  const io_error error =
      expect_error(write_log_line(dir, {3, UINT64_MAX, true}, "x"), "open a directory");
  check_os_error(error, {io_error_kind::is_a_directory, EISDIR}, "open a directory");
  check_where(error, "open", {dir / "brenvok.log"}, "open a directory");
  check_files(dir, {{"brenvok.log", "<directory>"}, {archive(1), "a1"}}, "after the failed open");
}

HARNESS_TEST(full_device_fails_the_write_and_nothing_is_mirrored) {
  if (!support::exists("/dev/full")) {
    harness::skip("this system has no /dev/full");
  }
  const fs::path dir = fresh_dir("full_device");
  put_files(dir, {{archive(1), "a1"}});
  std::error_code link_error;
  fs::create_symlink("/dev/full", dir / "brenvok.log", link_error);
  harness::check(!link_error, "cannot link to /dev/full: " + link_error.message());

  const io_error error = expect_error(write_log_line(dir, {3, 1024, false}, "x"), "/dev/full");
  check_os_error(error, {io_error_kind::storage_full, ENOSPC}, "write to /dev/full");
  check_where(error, "write", {dir / "brenvok.log"}, "write to /dev/full");
  check_files(dir, {{archive(1), "a1"}, {"brenvok.log", "<link to /dev/full>"}},
              "after the failed write");

  // The line reaches standard output only after the file write succeeded.
  const std::string command = support::shell_quote(probe_program().string()) + " " +
                              support::shell_quote(dir.string()) + " 3 1024 1 mirrored 2>&1";
  const auto output = harness::unwrap(support::run_shell(command));
  harness::check_eq(output.exit_status, 1, "the probe's exit status");
  // The probe prints describe(): the step and the full path, then what went wrong.
  const std::string reported = "write " + (dir / "brenvok.log").string() + ": " +
                               std::generic_category().message(ENOSPC) +
                               " (kind: storage_full, os error " + std::to_string(ENOSPC) + ")\n";
  harness::check_eq(output.standard_output, reported, "the probe's report (and no mirrored line)");
}

// Run by the CTest entry log_writer_tests_small_file_systems, which mounts a tiny tmpfs.
HARNESS_TEST(mounted_fs_full_disk_stops_the_call_where_it_failed) {
  const std::string small = prepared_path("BRENVOK_SMALL_FS");
  if (small.empty()) {
    harness::skip("BRENVOK_SMALL_FS names no small file system to fill");
  }
  const std::string page(4096, 'p');  // a full tmpfs page: one more byte needs a new page
  struct full_case {
    std::string_view name;
    LogConfig config;
    files after;
  };
  const full_case cases[] = {
      {"append", {3, 1u << 20, false}, {{"brenvok.log", page}, {archive(1), "a1"}}},
      // The rotation completed before the write failed, and stays done.
      {"append_after_rotation",
       {3, 16, false},
       {{"brenvok.log", ""}, {archive(1), page}, {archive(2), "a1"}}},
  };
  for (const auto& c : cases) {
    const fs::path dir = fs::path(small) / std::string(c.name);
    const fs::path filler = fs::path(small) / "filler";
    put_files(dir, {{"brenvok.log", page}, {archive(1), "a1"}});
    harness::unwrap(support::fill_until_full(filler));

    const io_error error = expect_error(write_log_line(dir, c.config, "line"), c.name);
    check_os_error(error, {io_error_kind::storage_full, ENOSPC}, c.name);
    check_files(dir, c.after, c.name);

    harness::unwrap(support::remove_tree(filler));
    harness::unwrap(support::remove_tree(dir));
  }
}

// Run by the CTest entry log_writer_tests_small_file_systems, which prepares this read-only
// tmpfs holding logs/brenvok.log and logs/brenvok.log.1.
HARNESS_TEST(mounted_fs_read_only_file_system_errors_keep_files) {
  const std::string read_only = prepared_path("BRENVOK_READ_ONLY_FS");
  if (read_only.empty()) {
    harness::skip("BRENVOK_READ_ONLY_FS names no prepared read-only file system");
  }
  const fs::path dir = fs::path(read_only) / "logs";
  const files before = {{"brenvok.log", "read-only active\n"}, {archive(1), "read-only archive\n"}};
  struct read_only_case {
    std::string_view name;
    fs::path dir;
    LogConfig config;
  };
  const read_only_case cases[] = {
      {"shift an archive", dir, {3, 1, false}},
      {"retire the active file", dir, {1, 1, false}},
      {"open the active file", dir, {3, 1024, false}},
      {"create a directory", dir / "new", {3, 1024, false}},
  };
  for (const auto& c : cases) {
    const io_error error = expect_error(write_log_line(c.dir, c.config, "x"), c.name);
    check_os_error(error, {io_error_kind::read_only_filesystem, EROFS}, c.name);
    check_files(dir, before, c.name);
  }
}

// Root ignores file permissions; the CTest entry log_writer_tests_unprivileged runs these as an
// unprivileged user.
HARNESS_TEST(unprivileged_denied_access_errors_keep_files) {
#if defined(_WIN32)
  harness::skip("Windows has no POSIX permission bits to take away");
#endif
  if (support::running_as_superuser()) {
    harness::skip("permissions do not bind the superuser; run as an unprivileged user");
  }
  const std::string full(16, 'f');
  struct denied_case {
    std::string_view name;
    files before;
    std::string_view locked;  // what loses permissions, relative to the case's directory
    fs::perms mode;
    std::string_view log_subdir;
    LogConfig config;
    files after;
    std::string_view operation;           // the step that the error names
    std::vector<std::string_view> paths;  // and its paths, relative to the case's directory
  };
  const fs::perms read_and_search = fs::perms::owner_read | fs::perms::owner_exec;
  const denied_case cases[] = {
      {"unwritable_directory",
       {{archive(1), "a1"}},
       "",
       read_and_search,
       "",
       {3, 1024, false},
       {{archive(1), "a1"}},
       "open",
       {"brenvok.log"}},
      {"read_only_active_file",
       {{"brenvok.log", "kept\n"}},
       "brenvok.log",
       fs::perms::owner_read,
       "",
       {3, 1024, false},
       {{"brenvok.log", "kept\n"}},
       "open",
       {"brenvok.log"}},
      {"rotation_in_unwritable_directory",
       {{"brenvok.log", full}, {archive(1), "a1"}},
       "",
       read_and_search,
       "",
       {3, 16, false},
       {{"brenvok.log", full}, {archive(1), "a1"}},
       "rename",
       {"brenvok.log.1", "brenvok.log.2"}},
      {"missing_directory_below_unwritable_parent",
       {},
       "",
       read_and_search,
       "logs",
       {3, 1024, false},
       {},
       "mkdir",
       {"logs"}},
  };
  for (const auto& c : cases) {
    const fs::path dir = fresh_dir(c.name);
    put_files(dir, c.before);
    const fs::path locked = c.locked.empty() ? dir : dir / std::string(c.locked);
    fs::permissions(locked, c.mode);

    const io_error error =
        expect_error(write_log_line(dir / std::string(c.log_subdir), c.config, "x"), c.name);

    fs::permissions(locked, fs::perms::owner_all);
    check_os_error(error, {io_error_kind::permission_denied, EACCES}, c.name);
    std::vector<fs::path> paths;
    for (const std::string_view path : c.paths) {
      paths.push_back(dir / std::string(path));
    }
    check_where(error, c.operation, paths, c.name);
    check_files(dir, c.after, c.name);
  }
}

}  // namespace log_writer_suite
