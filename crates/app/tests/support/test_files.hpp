#pragma once

// File-system helpers of the log writer's tests: safe scratch directories and plain whole-file
// reads and writes, each returning an io_result so that a test can unwrap it.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <brenvok/io_result.hpp>

namespace app::test_support {

using logging::io_error;
using logging::io_result;

/// The user's temporary directory, whether or not it exists yet: on POSIX the first of TMPDIR,
/// TMP, TEMP and TEMPDIR that is set (else /tmp), on Windows what GetTempPathW names.
std::filesystem::path temporary_directory();

/// The user's temporary directory joined with `root_name`, created (owner only, with every
/// missing parent, the temporary directory included) when missing. Because the temporary
/// directory may be shared with other users, it is refused, as an error, when it is a symbolic
/// link, not a directory, or on POSIX owned by another user; a root of ours that others could
/// write to is narrowed to owner-only first.
///
/// From its first call for a root until it exits, the process holds an advisory lock on that root
/// (its file `scratch_lock_name`), so that another process asking for the same root waits: runs
/// of one suite at the same time take turns instead of clearing each other's directories (see
/// lock_wait.hpp for what a waiting process says, and when it gives up). The
/// system releases the lock when the process ends, however it ends. Never make a process that
/// holds a root wait for a child that asks for the same root.
io_result<std::filesystem::path> scratch_root(std::string_view root_name);

/// The lock file inside every scratch root.
inline constexpr std::string_view scratch_lock_name = ".scratch.lock";

/// Removes `path` and everything below it without following any symbolic link (a link is removed
/// itself). An absent path is success.
io_result<void> remove_tree(const std::filesystem::path& path);

/// `scratch_root(root_name)` joined with `name`, with any leftover removed; not created.
io_result<std::filesystem::path> fresh_scratch_dir(std::string_view root_name,
                                                   std::string_view name);

/// The whole file as text; invalid UTF-8 is an error (kind invalid_data).
io_result<std::string> read_text(const std::filesystem::path& path);

/// Creates or truncates the file and writes exactly `text`.
io_result<void> write_text(const std::filesystem::path& path, std::string_view text);

/// Creates `path` and every missing parent; an existing directory is success.
io_result<void> create_directories(const std::filesystem::path& path);

/// Whether the metadata of `path` can be read.
bool exists(const std::filesystem::path& path);

/// Name and content of every entry directly inside `dir`, sorted by name; a subdirectory shows as
/// "<directory>" and a symbolic link as "<link to TARGET>" (never followed). A missing directory
/// is an error.
io_result<std::map<std::string, std::string>> snapshot(const std::filesystem::path& dir);

/// A snapshot as one line per entry, for failure messages.
std::string render(const std::map<std::string, std::string>& files);

/// Whether the process runs with the privileges of the superuser (POSIX uid 0); such a process
/// ignores file permissions, so tests of denied access cannot run in it.
bool running_as_superuser();

/// A name part that differs between processes running at the same time (the process id).
std::string process_tag();

/// A name part that differs between users, so that users sharing a temporary directory get
/// scratch roots of their own ("" where the temporary directory is per user already).
std::string user_suffix();

/// Gives `path` to user and group 65534 ("nobody"), so that a test can show what happens to a
/// directory that the current user does not own. Needs the superuser; POSIX only.
io_result<void> give_to_nobody(const std::filesystem::path& path);

/// Writes to `path` (created) until the file system reports that it is full; the full-storage
/// error is success, any other error is returned.
io_result<void> fill_until_full(const std::filesystem::path& path);

/// The path of the program `name` built into the same directory as the running program (with the
/// platform's suffix for programs).
std::filesystem::path sibling_program(std::string_view name);

/// The exit status and standard output of a shell command line.
struct command_output {
  int exit_status = -1;
  std::string standard_output;
};

/// Runs `command_line` through the system's shell and collects its standard output (with line
/// ends as a POSIX program writes them: a line feed alone).
io_result<command_output> run_shell(const std::string& command_line);

/// `text` quoted as one word for the system's shell.
std::string shell_quote(std::string_view text);

}  // namespace app::test_support
