#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which they depend on
#include <dbghelp.h>
#include <shellapi.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/colour_codes.hpp"
#include "platform/platform.hpp"
#include "platform/utf16_text.hpp"

namespace harness::impl::platform {

namespace {

HANDLE handle_of(stream s) noexcept {
  return ::GetStdHandle(s == stream::standard_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::string narrow(const wchar_t* wide, int length = -1) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), size, nullptr, nullptr);
  if (length < 0 && !text.empty()) {
    text.pop_back();  // the terminating NUL
  }
  return text;
}

std::wstring widen(std::string_view text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string describe_error(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message = length > 0 ? narrow(buffer, static_cast<int>(length)) : std::string();
  ::LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Unknown error " + std::to_string(code) : message;
}

}  // namespace

namespace {

std::optional<os_error> last_os_error() {
  const DWORD code = ::GetLastError();
  return os_error{static_cast<int>(code), describe_error(code)};
}

std::optional<os_error> write_bytes(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      return last_os_error();
    }
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

/// What a console stream keeps between writes; several threads write, one at a time.
struct console_stream {
  std::mutex lock;
  utf8_carry carry;
  // The colours the console had before our first sequence: what a reset goes back to.
  std::optional<WORD> original_attributes;
};

console_stream console_streams[2];

// Large writes fail on some consoles, so text goes out in pieces of this many code units; on the
// stack, so that a write allocates nothing (crash reports write too).
constexpr std::size_t console_chunk = 4096;

std::optional<os_error> write_units(HANDLE console, const char16_t* units, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!::WriteConsoleW(console, units, static_cast<DWORD>(count), &written, nullptr)) {
      return last_os_error();
    }
    if (written == 0) {
      return os_error{static_cast<int>(ERROR_WRITE_FAULT), describe_error(ERROR_WRITE_FAULT)};
    }
    units += written;
    count -= written;
  }
  return std::nullopt;
}

std::optional<os_error> write_text(HANDLE console, utf8_carry& carry, std::string_view bytes) {
  char16_t units[console_chunk];
  while (!bytes.empty()) {
    const utf16_progress step = utf8_to_utf16(bytes, carry, units);
    if (auto error = write_units(console, units, step.produced)) {
      return error;
    }
    bytes.remove_prefix(step.consumed);
  }
  return std::nullopt;
}

// Windows attributes hold blue in bit 0 and red in bit 2, the other way round from ANSI.
unsigned char swap_red_and_blue(unsigned colour) noexcept {
  return static_cast<unsigned char>((colour & 0b1010) | ((colour & 1) << 2) | ((colour & 4) >> 2));
}

console_colours colours_of(WORD attributes) noexcept {
  return {swap_red_and_blue(attributes & 0xF), swap_red_and_blue((attributes >> 4) & 0xF), false};
}

WORD attributes_of(console_colours colours, WORD others) noexcept {
  const unsigned foreground = swap_red_and_blue(colours.foreground) |
                              (colours.bold ? static_cast<unsigned>(FOREGROUND_INTENSITY) : 0u);
  return static_cast<WORD>((others & ~0xFFu) | foreground |
                           (swap_red_and_blue(colours.background) << 4));
}

std::optional<os_error> apply_colours(HANDLE console, console_stream& state,
                                      std::string_view code) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(console, &info)) {
    return std::nullopt;  // a console without attributes: the colour is left out
  }
  if (!state.original_attributes) {
    state.original_attributes = info.wAttributes;
  }
  const console_colours next =
      apply_colour_code(code, colours_of(info.wAttributes), colours_of(*state.original_attributes));
  if (!::SetConsoleTextAttribute(console, attributes_of(next, info.wAttributes))) {
    return last_os_error();
  }
  return std::nullopt;
}

/// UTF-16 through WriteConsoleW, which shows every character whatever the console's code page;
/// colour sequences become attribute calls, which every console takes.
std::optional<os_error> write_console(HANDLE console, stream to, std::string_view bytes) noexcept {
  console_stream& state = console_streams[to == stream::standard_output ? 0 : 1];
  const std::lock_guard<std::mutex> guard(state.lock);
  while (!bytes.empty()) {
    const auto code = find_colour_code(bytes);
    if (auto error =
            write_text(console, state.carry, bytes.substr(0, code ? code->offset : bytes.size()))) {
      return error;
    }
    if (!code) {
      break;
    }
    // The sequence's escape byte ends a character left incomplete before it.
    if (drop_carry(state.carry)) {
      const char16_t replacement = 0xFFFD;
      if (auto error = write_units(console, &replacement, 1)) {
        return error;
      }
    }
    if (auto error = apply_colours(console, state, bytes.substr(code->offset, code->length))) {
      return error;
    }
    bytes.remove_prefix(code->offset + code->length);
  }
  return std::nullopt;
}

}  // namespace

std::optional<os_error> write_all(stream to, std::string_view bytes) noexcept {
  const HANDLE handle = handle_of(to);
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    return write_console(handle, to, bytes);
  }
  return write_bytes(handle, bytes);  // files and pipes get the bytes exactly as they are
}

bool write_now(std::FILE* file, std::string_view bytes) noexcept {
  if (file == nullptr) {
    return !write_all(stream::standard_output, bytes);
  }
  return !write_bytes(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))), bytes);
}

void pause_briefly() noexcept {
  ::Sleep(1);
}

namespace {

HANDLE watchdog_wake = nullptr;
std::atomic<int> watchdog_status{0};
std::atomic<bool> watchdog_armed{false};

DWORD WINAPI watch(void*) {
  ::WaitForSingleObject(watchdog_wake, INFINITE);
  ::Sleep(5000);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(watchdog_status.load()));
  return 0;
}

}  // namespace

void start_watchdog() noexcept {
  static const bool started = [] {
    watchdog_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (watchdog_wake == nullptr) {
      return false;
    }
    const HANDLE thread = ::CreateThread(nullptr, 64 * 1024, watch, nullptr, 0, nullptr);
    if (thread == nullptr) {
      return false;
    }
    ::CloseHandle(thread);
    return true;
  }();
  (void)started;
}

void arm_watchdog(int signal_number, int exit_status) noexcept {
  // Windows has no signals to die of: the status stands for the crash.
  (void)signal_number;
  if (watchdog_wake == nullptr || watchdog_armed.exchange(true)) {
    return;
  }
  watchdog_status.store(exit_status);
  ::SetEvent(watchdog_wake);
}

result<std::FILE*> create_file(std::string_view utf8_path) {
  errno = 0;
  if (std::FILE* file = ::_wfopen(widen(utf8_path).c_str(), L"wb")) {
    return file;
  }
  const int code = errno;
  return error_return(
      harness_error{.kind = error_kind::plain, .message = std::strerror(code), .os_code = code});
}

std::optional<os_error> remove_file(std::string_view utf8_path) {
  errno = 0;
  if (::_wremove(widen(utf8_path).c_str()) == 0 || errno == ENOENT) {
    return std::nullopt;
  }
  const int code = errno;
  return os_error{code, std::strerror(code)};
}

bool is_console(stream s) noexcept {
  DWORD mode = 0;
  return ::GetConsoleMode(handle_of(s), &mode) != 0;
}

bool colour_sequences_work() noexcept {
  // On a console the write path turns colour sequences into attribute calls, so no console mode
  // needs changing; elsewhere the sequences go to the file or pipe as they are.
  const HANDLE handle = handle_of(stream::standard_output);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return !::GetConsoleMode(handle, &mode) || ::GetConsoleScreenBufferInfo(handle, &info) != 0;
}

std::uint64_t current_thread_id() noexcept {
  return ::GetCurrentThreadId();
}

void set_current_thread_name(std::string_view name) noexcept {
  // Only Windows 10 1607 and later have it; look it up rather than fail to start elsewhere.
  using set_description = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto function = reinterpret_cast<set_description>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (function != nullptr) {
    const std::wstring wide = widen(name);
    function(::GetCurrentThread(), wide.c_str());
  }
}

std::size_t logical_processor_count() noexcept {
  // What the process may use: `start /affinity`, job objects and the like narrow it. The mask
  // covers one processor group; a process spread over several groups reports 0 for both masks.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    std::size_t count = 0;
    for (DWORD_PTR mask = process_mask; mask != 0; mask &= mask - 1) {
      ++count;
    }
    return count;
  }
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return count > 0 ? count : std::thread::hardware_concurrency();
}

std::vector<std::string> capture_backtrace(std::size_t skip) {
  void* frames[128];
  const USHORT count = ::CaptureStackBackTrace(static_cast<DWORD>(skip + 1), 128, frames, nullptr);
  const HANDLE process = ::GetCurrentProcess();
  static const bool symbols_ready = ::SymInitialize(process, nullptr, TRUE) != 0;
  std::vector<std::string> lines;
  for (USHORT i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<DWORD64>(frames[i]);
    char storage[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 displacement = 0;
    char text[320];
    if (symbols_ready && ::SymFromAddr(process, address, &displacement, symbol)) {
      std::snprintf(text, sizeof text, "%s + 0x%llx", symbol->Name,
                    static_cast<unsigned long long>(displacement));
    } else {
      std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
    }
    lines.emplace_back(text);
  }
  return lines;
}

namespace {

crash_callback installed_callback = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

const char* describe_exception(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "access violation";
    case EXCEPTION_STACK_OVERFLOW:
      return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "integer division by zero";
    default:
      return "unhandled structured exception";
  }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (const crash_callback callback = installed_callback) {
    installed_callback = nullptr;
    arm_watchdog(0, static_cast<int>(code));
    callback(describe_exception(code));
  }
  // End with the exception's code as the system would, but without handing the process to a
  // crash dialog or debugger that would keep an unattended run waiting.
  ::TerminateProcess(::GetCurrentProcess(), code);
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort_signal(int signal_number) {
  if (const crash_callback callback = installed_callback) {
    installed_callback = nullptr;
    arm_watchdog(0, 3);
    callback("Aborted");
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void set_crash_callback(crash_callback callback) noexcept {
  installed_callback = callback;
  if (callback != nullptr) {
    previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
    std::signal(SIGABRT, on_abort_signal);
  } else {
    ::SetUnhandledExceptionFilter(previous_filter);
    std::signal(SIGABRT, SIG_DFL);
  }
}

std::string native_path(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '/') {
      c = '\\';
    }
  }
  return native;
}

void ignore_broken_pipes() noexcept {
  // WriteFile to a pipe without a reader already fails with ERROR_NO_DATA.
}

std::vector<std::string> command_line_arguments(int argc, const char* const* argv) {
  // The narrow argv is in the ANSI code page; the wide command line keeps every name intact.
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(narrow(wide[i]));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace harness::impl::platform
