/*
 * Carries out the log writer's file steps with Win32 calls on wide paths, keeping no state between
 * them. Failures go through os_error, which stores the GetLastError() code together with a
 * portable kind and the system's message in UTF-8, so callers decide by kind without knowing the
 * platform. The handle from open_for_append belongs to the caller, who passes it to append and
 * finally to close. Codes that come from std::filesystem enter through error_from_code, which
 * tells Win32 codes from errno values by their category.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file.hpp"

namespace app::logging::platform {

namespace {

// The callers in the rotation branch on these kinds, so moving a code to another group changes
// behaviour: when listing the directory fails, not_found means no archives, while
// permission_denied makes the rotation try every index in turn.
io_error_kind kind_of_windows_error(DWORD code) noexcept {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return io_error_kind::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return io_error_kind::permission_denied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return io_error_kind::already_exists;
    case ERROR_DIRECTORY:
      return io_error_kind::not_a_directory;
    case ERROR_DIR_NOT_EMPTY:
      return io_error_kind::directory_not_empty;
    case ERROR_WRITE_PROTECT:
      return io_error_kind::read_only_filesystem;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return io_error_kind::storage_full;
    case ERROR_FILE_TOO_LARGE:
      return io_error_kind::file_too_large;
    case ERROR_TOO_MANY_OPEN_FILES:
      return io_error_kind::too_many_open_files;
    case ERROR_NOT_SAME_DEVICE:
      return io_error_kind::crosses_devices;
    case ERROR_CANT_RESOLVE_FILENAME:
      return io_error_kind::filesystem_loop;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return io_error_kind::resource_busy;
    case ERROR_INVALID_PARAMETER:
      return io_error_kind::invalid_input;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return io_error_kind::invalid_filename;
    case ERROR_OPERATION_ABORTED:
      return io_error_kind::interrupted;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return io_error_kind::unsupported;
    default:
      return io_error_kind::other;
  }
}

// Lets Windows allocate the message, then copies it, trims it and converts it to UTF-8. A code
// without a system text gives "unknown error " and the number.
std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) {
    return "unknown error " + std::to_string(code);
  }
  // Copied first because the buffer came from the system and has to go back through LocalFree,
  // which ends its life.
  std::wstring wide(buffer, length);
  LocalFree(buffer);
  // System messages usually end in a carriage return and line feed, which would break up an error
  // report printed on one line.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
    wide.pop_back();
  }
  // The first call only measures, the second fills. The explicit length means no terminator is
  // counted, so `size` is exactly the length of the text; a failed measurement returns 0 and gives
  // an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// Call it directly after the failing call: the error code is kept per thread, and a later Win32
// call may replace it.
io_result<void> last_error(std::string operation, std::vector<std::filesystem::path> paths) {
  return io_unexpected(
      os_error(static_cast<int>(GetLastError()), std::move(operation), std::move(paths)));
}

}  // namespace

// Read through an opened handle, as POSIX stat does: GetFileAttributesExW would describe a
// symbolic link itself, whose size is 0, so a linked active file would never be rotated. Reading
// attributes needs no access to the data, and full sharing never blocks another holder.
std::optional<std::uint64_t> size_if_exists(const std::filesystem::path& path) noexcept {
  // OPEN_EXISTING keeps a mere query from creating the file, and FILE_FLAG_BACKUP_SEMANTICS is
  // what allows a directory to be opened as well.
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL read = GetFileInformationByHandle(handle, &info);
  // Closed before the result is looked at, so both outcomes release the handle.
  CloseHandle(handle);
  if (!read) {
    return std::nullopt;
  }
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 5 give 4294967301.
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// GetFileAttributesW describes a symbolic link (a reparse point) itself, not its target.
bool entry_exists(const std::filesystem::path& path) noexcept {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_symbolic_link(const std::filesystem::path& path) noexcept {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

io_result<directory_state> directory_state_of(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // Narrower than the not_found kind: an invalid drive has that kind too, but comes back as an
    // error here, not as missing.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return directory_state::missing;
    }
    return io_unexpected(os_error(static_cast<int>(code), "stat", {path}));
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? directory_state::directory
                                                      : directory_state::other;
}

// An existing entry of this name makes the call fail with already_exists, which
// create_directory_tree then settles by reading the state again.
io_result<void> make_directory(const std::filesystem::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    return last_error("mkdir", {path});
  }
  return {};
}

// FILE_APPEND_DATA without FILE_WRITE_DATA makes writes to a local file go to its end, so no seek
// is needed and existing data is not overwritten. OPEN_ALWAYS opens the file when it is there and
// creates it when it is not.
io_result<append_file> open_for_append(const std::filesystem::path& path) {
  // Full sharing: another process holding the log open must not make our rotation's rename fail,
  // and our handle must not block theirs.
  HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return io_unexpected(os_error(static_cast<int>(GetLastError()), "open", {path}));
  }
  return append_file{handle};
}

io_result<void> append(append_file file, std::string_view bytes,
                       const std::filesystem::path& path) {
  while (!bytes.empty()) {
    // WriteFile counts in 32 bits, so the size is capped before the cast, which would otherwise
    // cut off the high bits. A text of 3221225472 bytes goes out as 2147483647 and then
    // 1073741825, if each write is complete.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7fffffffU));
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(file.handle), bytes.data(), chunk, &written, nullptr)) {
      return last_error("write", {path});
    }
    // Success with nothing written would leave `bytes` as it is and the loop would never end.
    if (written == 0) {
      return io_unexpected(io_error{io_error_kind::write_zero,
                                    std::nullopt,
                                    "failed to write whole buffer",
                                    "write",
                                    {path}});
    }
    bytes.remove_prefix(written);
  }
  return {};
}

void close(append_file file) noexcept {
  static_cast<void>(CloseHandle(static_cast<HANDLE>(file.handle)));
}

io_result<void> rename_replacing(const std::filesystem::path& from,
                                 const std::filesystem::path& to) {
  // Without the flag an existing `to` would make the call fail. Copying is not allowed for either,
  // so a move to another volume fails instead of turning into a copy and a delete.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return last_error("rename", {from, to});
  }
  return {};
}

io_result<void> remove_file(const std::filesystem::path& path) {
  // A link to a directory is a directory entry of its own, which DeleteFileW refuses; removing it
  // leaves the directory it leads to alone.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const DWORD directory_link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  // The invalid value is ruled out first because it has every bit set and would pass the mask
  // test. Both bits are required: a plain directory has only one of them, so it goes to
  // DeleteFileW, which refuses it, and a directory with its contents is not touched.
  const BOOL removed =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & directory_link) == directory_link
          ? RemoveDirectoryW(path.c_str())
          : DeleteFileW(path.c_str());
  if (!removed) {
    return last_error("remove", {path});
  }
  return {};
}

io_error os_error(int code, std::string operation, std::vector<std::filesystem::path> paths) {
  // The code travels as int to share one signature with errno; the cast back restores the same
  // DWORD.
  const auto windows_code = static_cast<DWORD>(code);
  return io_error{kind_of_windows_error(windows_code), code, system_message(windows_code),
                  std::move(operation), std::move(paths)};
}

io_error error_from_code(const std::error_code& code, std::string operation,
                         std::vector<std::filesystem::path> paths) {
  // On Windows the system category carries GetLastError() values, so these codes can take the same
  // way as those read directly.
  if (code.category() == std::system_category()) {
    return os_error(code.value(), std::move(operation), std::move(paths));
  }
  // The C runtime's errno values are not the operating system's codes, so none is recorded.
  const io_error_kind kind = code.category() == std::generic_category()
                                 ? kind_of_errno(code.value())
                                 : io_error_kind::other;
  return io_error{kind, std::nullopt, code.message(), std::move(operation), std::move(paths)};
}

}  // namespace app::logging::platform
