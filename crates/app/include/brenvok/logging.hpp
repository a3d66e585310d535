#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <brenvok/io_result.hpp>

namespace app::logging {

/// The log writer's settings, owned by the caller and passed with every call.
struct LogConfig {
  /// Number of numbered archives kept: brenvok.log.1 up to brenvok.log.<max_files>.
  std::size_t max_files;
  /// An active file of at least this many bytes is rotated before the next line is written.
  std::uint64_t max_bytes;
  /// Also print every line to standard output, after it reached the file.
  bool mirror_to_console;
};

/// The name of the active log file inside a log directory.
inline constexpr std::string_view active_log_name = "brenvok.log";

/// The name of archive `index` (from 1): "brenvok.log." followed by the index in decimal.
std::string archive_name(std::size_t index);

/// The index of a file named like an archive ("brenvok.log.<n>", n >= 1 written without sign or
/// leading zeros), or nothing for any other name.
std::optional<std::size_t> archive_index(const std::filesystem::path& file_name);

// Concurrency: a log directory has one writer at a time, and keeping it so is the caller's duty:
// the size check, the rotation and the two appends of a line are separate file-system steps, and
// nothing here takes a lock. Calls on different directories never interact, from any number of
// threads or processes.

/// Appends `line` and a line feed to `dir`/brenvok.log, creating the directory tree and the file
/// as needed, after rotating the file when it has reached `config.max_bytes`. The text is written
/// exactly as passed: line feeds inside it are kept, so one call can add several lines to the file.
/// Returns the path of the active log file, or the error of the first step that failed (nothing
/// is undone).
io_result<std::filesystem::path> write_log_line(const std::filesystem::path& dir,
                                                const LogConfig& config, std::string_view line);

/// Shifts the archives of `dir` up by one, renames the active file to archive 1 and deletes the
/// archive numbered `max_files` + 1. The archives are found by listing `dir`; where listing is
/// refused (a directory that may be written and searched but not read) every index below
/// `max_files` is tried in turn. A listed name that differs from an archive's in letter case only
/// (BRENVOK.LOG.1) is moved as that archive where the file system folds case, and left alone
/// where it does not. An archive whose metadata cannot be read for another reason than
/// its absence stops the rotation rather than be overwritten by a move, except a symbolic link
/// that loops: it holds no data, counts as absent and is replaced by a move; the overflow archive
/// is looked at without following links and removed as an entry (a link itself, never its target).
/// `max_files` must be below the largest std::size_t (an invalid_input error otherwise, before
/// any file is touched).
io_result<void> rotate_logs(const std::filesystem::path& dir, std::size_t max_files);

}  // namespace app::logging
