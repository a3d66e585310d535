/*
 * Sorts C library errno values into io_error_kind with a single switch and no state. On POSIX
 * os_error sends its codes through here; on Windows error_from_code does so for codes of the
 * generic category.
 */
#include <cerrno>

#include "platform/file.hpp"

namespace app::logging::platform {

io_error_kind kind_of_errno(int value) noexcept {
  switch (value) {
    case ENOENT:
      return io_error_kind::not_found;
    case EACCES:
    case EPERM:
      return io_error_kind::permission_denied;
    case EEXIST:
      return io_error_kind::already_exists;
    case ENOTDIR:
      return io_error_kind::not_a_directory;
    case EISDIR:
      return io_error_kind::is_a_directory;
    case ENOTEMPTY:
      return io_error_kind::directory_not_empty;
    case EROFS:
      return io_error_kind::read_only_filesystem;
    case ENOSPC:
#if defined(EDQUOT)
    // A used-up quota counts as a full disk; the guard keeps this building where EDQUOT is not
    // defined.
    case EDQUOT:
#endif
      return io_error_kind::storage_full;
    case EFBIG:
      return io_error_kind::file_too_large;
    case EMFILE:
    case ENFILE:
      return io_error_kind::too_many_open_files;
    case EXDEV:
      return io_error_kind::crosses_devices;
    // present() looks for this kind to let a looping link be replaced.
    case ELOOP:
      return io_error_kind::filesystem_loop;
    case EBUSY:
    case ETXTBSY:
      return io_error_kind::resource_busy;
    case EINVAL:
      return io_error_kind::invalid_input;
    case ENAMETOOLONG:
      return io_error_kind::invalid_filename;
    case EINTR:
      return io_error_kind::interrupted;
    case ENOSYS:
    case EOPNOTSUPP:
      return io_error_kind::unsupported;
    default:
      return io_error_kind::other;
  }
}

}  // namespace app::logging::platform
