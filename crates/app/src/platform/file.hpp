#pragma once

// The log writer's seam to the operating system: every file-system call that must keep its exact
// OS error code, or must not be buffered, goes through here. file_posix.cpp and file_windows.cpp
// implement it; everything above this header is portable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <brenvok/io_result.hpp>

namespace app::logging::platform {

#if defined(_WIN32)
using native_handle = void*;  // HANDLE
#else
using native_handle = int;  // file descriptor
#endif

/// A file opened for appending; close it with close().
struct append_file {
  native_handle handle;
};

/// The size of what `path` names, read from its metadata in one call (following symbolic links),
/// or nothing when the metadata cannot be read.
std::optional<std::uint64_t> size_if_exists(const std::filesystem::path& path) noexcept;

/// Whether the metadata of `path` can be read.
inline bool exists(const std::filesystem::path& path) noexcept {
  return size_if_exists(path).has_value();
}

/// Whether there is an entry named `path`, read without following a symbolic link: a link is
/// there even when it leads nowhere or in a circle. Metadata that cannot be read counts as absent.
bool entry_exists(const std::filesystem::path& path) noexcept;

/// Whether the entry named `path` is a symbolic link, read without following it; false when its
/// metadata cannot be read.
bool is_symbolic_link(const std::filesystem::path& path) noexcept;

/// What the metadata of a path says about it as a place for a directory.
enum class directory_state { directory, other, missing };

/// Reads the metadata of `path` (following symbolic links): a directory, something else, or
/// missing (nothing there, or something on the way that is not a directory). Any other failure
/// to read it is an error.
io_result<directory_state> directory_state_of(const std::filesystem::path& path);

/// Creates the one directory `path`; its parent must exist.
io_result<void> make_directory(const std::filesystem::path& path);

/// Opens `path` for appending, creating it when missing; every write goes to the end. The file is
/// never held as standard input, output or error (POSIX descriptors 0 to 2), even when one of
/// those is closed: what the process prints must not land in the log.
io_result<append_file> open_for_append(const std::filesystem::path& path);

/// Hands `bytes` to the operating system at once, continuing after short writes until all of it
/// is written or an error comes back. `path` is the file's, for the error.
io_result<void> append(append_file file, std::string_view bytes, const std::filesystem::path& path);

/// Closes the file; the result is deliberately ignored.
void close(append_file file) noexcept;

/// Renames `from` to `to`, replacing an existing `to`.
io_result<void> rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

/// Deletes one file, or a symbolic link itself (never what it leads to).
io_result<void> remove_file(const std::filesystem::path& path);

/// The io_error for an OS error code (errno on POSIX, GetLastError() on Windows) of the step
/// `operation` on `paths`.
io_error os_error(int code, std::string operation = {},
                  std::vector<std::filesystem::path> paths = {});

/// The io_error for an error code reported by std::filesystem, of the step `operation` on
/// `paths`.
io_error error_from_code(const std::error_code& code, std::string operation = {},
                         std::vector<std::filesystem::path> paths = {});

/// The kind of a C library errno value (portable: the values come from <cerrno>).
io_error_kind kind_of_errno(int value) noexcept;

}  // namespace app::logging::platform
