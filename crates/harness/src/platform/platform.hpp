#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

// The harness's only contact with the operating system: one small header, one file per platform.
namespace harness::impl::platform {

enum class stream : unsigned char { standard_output, standard_error };

/// A failed write to a standard stream.
struct os_error {
  int code = 0;
  std::string message;  // the system's description, e.g. "No space left on device"
};

/// Writes all of `bytes` straight to the stream, unbuffered; the first error is returned. Files and
/// pipes get the bytes as they are. A Windows console gets the UTF-8 as UTF-16, a character cut
/// between two writes whole and invalid bytes as U+FFFD, and colour sequences as attribute calls.
std::optional<os_error> write_all(stream to, std::string_view bytes) noexcept;

bool is_console(stream s) noexcept;

/// Creates or truncates the file at `utf8_path` for writing bytes unchanged (binary mode). The
/// error is `plain`, with the system's code.
result<std::FILE*> create_file(std::string_view utf8_path);

/// Removes the file at `utf8_path`; a file that is not there is no error.
std::optional<os_error> remove_file(std::string_view utf8_path);

/// Whether ANSI colour sequences written to standard output will show as colours (or reach a file
/// or pipe as they are); false where a console cannot show them.
bool colour_sequences_work() noexcept;

/// The operating system's id of the calling thread.
std::uint64_t current_thread_id() noexcept;

/// Names the calling thread as far as the platform allows (Linux keeps 15 bytes).
void set_current_thread_name(std::string_view name) noexcept;

/// Logical processors the system reports; 0 when it reports none.
std::size_t logical_processor_count() noexcept;

/// Symbolised frames of the calling thread's stack, innermost first, without the `skip`
/// innermost ones.
std::vector<std::string> capture_backtrace(std::size_t skip);

/// Writes all of `bytes` to `file` (standard output when null) with the system's write calls, past
/// the C library's buffer, which must be empty; allocates nothing, takes no lock (POSIX). For
/// reports finished inside a signal handler. False on an error.
bool write_now(std::FILE* file, std::string_view bytes) noexcept;

/// Sleeps a millisecond or so; safe inside a signal handler.
void pause_briefly() noexcept;

/// Readies, once per process, the watchdog that `arm_watchdog` sets off (a thread on Windows; on
/// POSIX a timer, which needs nothing beforehand).
void start_watchdog() noexcept;

/// A report that a crash or an exit is finishing may hang (on a lock the crashed code holds, on a
/// full pipe): a few seconds after this call the process ends anyway, killed by `signal_number`
/// with its default action, or with `exit_status` when `signal_number` is 0. Safe inside a signal
/// handler.
void arm_watchdog(int signal_number, int exit_status) noexcept;

/// Called on a fatal signal or similar, on the crashing thread, before the process dies.
using crash_callback = void (*)(const char* description) noexcept;

/// Routes fatal signals (segmentation fault, abort, ...) to `callback`, then lets the process die
/// as it would have. Pass nullptr to restore the default handling.
void set_crash_callback(crash_callback callback) noexcept;

/// A source path as this platform writes paths: backslash-separated on Windows, unchanged
/// elsewhere. Compilers record `__FILE__` with forward slashes when cross-building.
std::string native_path(std::string_view path);

/// Lets a write to a pipe whose reader went away fail with an error (EPIPE) instead of killing
/// the process, so that the run can report it. Nothing to do where the system already does so.
void ignore_broken_pipes() noexcept;

/// The program's arguments as UTF-8 (on Windows, re-read from the wide command line).
std::vector<std::string> command_line_arguments(int argc, const char* const* argv);

}  // namespace harness::impl::platform
