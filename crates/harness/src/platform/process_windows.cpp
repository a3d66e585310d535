#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/process.hpp"

namespace harness::impl::platform {

namespace {

using clock = std::chrono::steady_clock;

struct owned_handle {
  HANDLE value = nullptr;
  owned_handle() = default;
  explicit owned_handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  owned_handle(const owned_handle&) = delete;
  owned_handle& operator=(const owned_handle&) = delete;
  ~owned_handle() { reset(); }
  void reset() {
    if (value != nullptr) {
      ::CloseHandle(value);
      value = nullptr;
    }
  }
};

// The console event that interrupted the run, plus one (0: none yet), and an event that is set
// when it comes, for the threads that wait for children. Set up once, never closed.
std::atomic<int> interrupted_by{0};
HANDLE interrupt_event = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    return FALSE;  // closing the console ends the process; the jobs end the children with it
  }
  int none = 0;
  interrupted_by.compare_exchange_strong(none, static_cast<int>(event) + 1);
  ::SetEvent(interrupt_event);
  return TRUE;
}

// Handles are inheritable only while this is held, and only for the one CreateProcessW call it
// guards: a child started by another test thread at that moment must not hold our pipes open.
std::mutex spawn_lock;

std::wstring widen(std::string_view text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring_view name_of(std::wstring_view entry) {
  // Entries such as "=C:=C:\dir" start with '='; their name goes to the second '='.
  return entry.substr(0, entry.find(L'=', 1));
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && ::_wcsnicmp(a.data(), b.data(), a.size()) == 0;
}

/// This process's environment with the request's variables set, as CreateProcessW takes it.
std::vector<wchar_t> environment_block(const child_request& request, std::uint64_t channel) {
  std::vector<std::wstring> ours;
  for (const std::string& entry : request.environment) {
    ours.push_back(widen(entry));
  }
  if (request.channel_entry) {
    ours.push_back(widen(request.channel_entry(channel)));
  }
  std::vector<wchar_t> block;
  if (wchar_t* inherited = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring_view text(entry);
      const bool replaced = std::any_of(ours.begin(), ours.end(), [&](const std::wstring& mine) {
        return same_name(name_of(mine), name_of(text));
      });
      if (!replaced) {
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(L'\0');
      }
    }
    ::FreeEnvironmentStringsW(inherited);
  }
  for (const std::wstring& entry : ours) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

std::string last_error_text(const char* what) {
  return std::string(what) + " (os error " + std::to_string(::GetLastError()) + ")";
}

void read_to_end(HANDLE pipe, std::string& into,
                 const std::function<void(std::string_view)>& sink = {}) {
  char buffer[16384];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (sink) {
      sink({buffer, got});
    } else {
      into.append(buffer, got);
    }
  }
}

/// An inheritable duplicate of a standard handle of ours, or nullptr where there is none.
HANDLE inheritable_copy(DWORD which) {
  const HANDLE original = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (original == nullptr || original == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

/// A job whose processes all die when its last handle closes: the test and whatever it started.
HANDLE kill_on_close_job() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) {
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

struct started {
  PROCESS_INFORMATION process{};
  std::string error;
};

started start(const child_request& request, HANDLE output_write, HANDLE result_write) {
  static const std::wstring program = program_path();
  if (program.empty()) {
    return {.process = {}, .error = last_error_text("cannot find this program's own path")};
  }
  std::vector<wchar_t> environment =
      environment_block(request, reinterpret_cast<std::uintptr_t>(result_write));
  std::wstring command_line = L"\"" + program + L"\"";

  const std::lock_guard<std::mutex> guard(spawn_lock);
  owned_handle input(inheritable_copy(STD_INPUT_HANDLE));
  owned_handle own_output(output_write != nullptr ? nullptr : inheritable_copy(STD_OUTPUT_HANDLE));
  owned_handle own_error(output_write != nullptr ? nullptr : inheritable_copy(STD_ERROR_HANDLE));
  const HANDLE child_output = output_write != nullptr ? output_write : own_output.value;
  const HANDLE child_error = output_write != nullptr ? output_write : own_error.value;

  std::vector<HANDLE> inherited;
  for (const HANDLE h : {input.value, child_output, child_error, result_write}) {
    if (h != nullptr && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) {
      inherited.push_back(h);
    }
  }
  for (const HANDLE h : {output_write, result_write}) {
    if (h != nullptr) {
      ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  // Only the listed handles reach the child, whatever else is inheritable at this moment.
  SIZE_T attribute_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
  std::vector<char> attribute_storage(attribute_size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
  bool listed = ::InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size) != 0;
  listed = listed && ::UpdateProcThreadAttribute(
                         attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                         inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.value;
  startup.StartupInfo.hStdOutput = child_output;
  startup.StartupInfo.hStdError = child_error;
  startup.lpAttributeList = listed ? attributes : nullptr;

  started result;
  // A process group of its own: Ctrl+C reaches this process alone, which then ends the child's
  // job and finishes the report.
  const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP |
                      (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        environment.data(), nullptr, &startup.StartupInfo, &result.process)) {
    result.error = last_error_text("cannot start a process for the test");
  }
  if (listed) {
    ::DeleteProcThreadAttributeList(attributes);
  }
  for (const HANDLE h : {output_write, result_write}) {
    if (h != nullptr) {
      ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
  }
  return result;
}

const char* exception_name(std::uint32_t code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_STACK_OVERFLOW:
      return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW:
      return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_IN_PAGE_ERROR:
      return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_BREAKPOINT:
      return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION:
      return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC0000409u:
      return "STATUS_STACK_BUFFER_OVERRUN";
    case 0xC0000374u:
      return "STATUS_HEAP_CORRUPTION";
    default:
      return nullptr;
  }
}

/// Exit codes in the range of error statuses are what an unhandled exception ends a process with.
bool is_exception_code(std::uint32_t code) {
  return (code & 0xC0000000u) == 0xC0000000u || code == EXCEPTION_BREAKPOINT;
}

}  // namespace

child_end run_child(const child_request& request) {
  if (const int interrupt = interrupting_signal(); interrupt != 0) {
    return child_end{.ended = child_end::how::interrupted,
                     .code = static_cast<std::uint32_t>(interrupt)};
  }
  owned_handle output_read;
  owned_handle output_write;
  owned_handle result_read;
  owned_handle result_write;
  if (request.capture_output &&
      !::CreatePipe(&output_read.value, &output_write.value, nullptr, 0)) {
    return child_end{.start_error = last_error_text("cannot make a pipe for the test")};
  }
  if (!::CreatePipe(&result_read.value, &result_write.value, nullptr, 0)) {
    return child_end{.start_error = last_error_text("cannot make a pipe for the test")};
  }
  owned_handle job(kill_on_close_job());
  started child = start(request, output_write.value, result_write.value);
  output_write.reset();
  result_write.reset();
  if (!child.error.empty()) {
    return child_end{.start_error = child.error};
  }
  owned_handle process(child.process.hProcess);
  owned_handle thread(child.process.hThread);
  if (job.value != nullptr && !::AssignProcessToJobObject(job.value, process.value)) {
    job.reset();  // e.g. a job of ours that allows no nesting: the test alone is killed then
  }
  ::ResumeThread(thread.value);

  child_end end;
  std::thread output_reader;
  if (output_read.value != nullptr) {
    output_reader =
        std::thread([&] { read_to_end(output_read.value, end.output, request.output_sink); });
  }
  std::thread result_reader([&] { read_to_end(result_read.value, end.result); });

  DWORD wait = INFINITE;
  if (request.deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*request.deadline - clock::now()).count();
    wait = static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
  }
  const HANDLE waited_for[] = {process.value, interrupt_event};
  const DWORD woken =
      ::WaitForMultipleObjects(interrupt_event != nullptr ? 2 : 1, waited_for, FALSE, wait);
  const bool interrupted = woken == WAIT_OBJECT_0 + 1;
  const bool killed = woken == WAIT_TIMEOUT;
  if (killed || interrupted) {
    if (job.value == nullptr || !::TerminateJobObject(job.value, 1)) {
      ::TerminateProcess(process.value, 1);
    }
    ::WaitForSingleObject(process.value, INFINITE);
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.value, &code);
  // Closing the job ends whatever the test started, so that its pipes reach their end.
  job.reset();
  if (output_reader.joinable()) {
    output_reader.join();
  }
  result_reader.join();

  end.code = interrupted ? static_cast<std::uint32_t>(interrupting_signal()) : code;
  end.ended = interrupted               ? child_end::how::interrupted
              : killed                  ? child_end::how::killed
              : is_exception_code(code) ? child_end::how::exception
                                        : child_end::how::exited;
  return end;
}

// No fork: every child is started afresh.
bool start_fork_server(forked_child_entry) noexcept {
  return false;
}

void stop_fork_server() noexcept {}

void catch_interrupts() noexcept {
  if (interrupt_event == nullptr) {
    interrupt_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (interrupt_event == nullptr) {
      return;
    }
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

int interrupting_signal() noexcept {
  return interrupted_by.load();
}

std::string interrupt_name(int signal) {
  return signal == CTRL_BREAK_EVENT + 1 ? "Ctrl+Break" : "Ctrl+C";
}

std::string describe_child_end(const child_end& end) {
  switch (end.ended) {
    case child_end::how::exception: {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(end.code));
      const char* name = exception_name(end.code);
      return std::string("terminated by exception ") + code +
             (name != nullptr ? " (" + std::string(name) + ")" : std::string());
    }
    case child_end::how::exited:
      // abort() ends a process with status 3 here.
      return "exited with status " + std::to_string(end.code) + " before the test finished" +
             (end.code == 3 ? " (as abort() does)" : "");
    case child_end::how::signalled:
    case child_end::how::killed:
      return "killed";
    case child_end::how::interrupted:
      return "killed when the run was interrupted by " + interrupt_name(static_cast<int>(end.code));
    case child_end::how::not_started:
      break;
  }
  return end.start_error;
}

void remove_environment_variable(std::string_view name) noexcept {
  try {
    // Both copies: the C runtime's, which getenv reads, and the system's, which children get.
    const std::string text(name);
    ::_putenv((text + "=").c_str());
    ::SetEnvironmentVariableW(widen(text).c_str(), nullptr);
  } catch (...) {
    // Out of memory before any test ran: the variable stays, the test still runs.
  }
}

std::uint64_t take_result_channel(std::uint64_t channel,
                                  std::string_view channel_variable) noexcept {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(channel)),
                         HANDLE_FLAG_INHERIT, 0);
  remove_environment_variable(channel_variable);
  return channel;
}

void redirect_standard_error(std::uint64_t channel) noexcept {
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(channel));
  std::fflush(stderr);
  // A copy for the C runtime's descriptor, which owns it; the channel itself stays the harness's.
  HANDLE copy = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_BINARY);
    if (fd >= 0) {
      ::_dup2(fd, ::_fileno(stderr));
      ::_close(fd);
    } else {
      ::CloseHandle(copy);
    }
  }
  ::SetStdHandle(STD_ERROR_HANDLE, handle);
  // C's stderr may be buffered on a pipe here: what the callable writes must be out before a crash.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

namespace {

HANDLE abort_channel = nullptr;
char abort_bytes[64];
DWORD abort_length = 0;

void on_abort(int) {
  DWORD written = 0;
  ::WriteFile(abort_channel, abort_bytes, abort_length, &written, nullptr);
  ::_exit(3);  // the status abort() itself ends with
}

LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* exception) {
  ::TerminateProcess(::GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void plain_crashes(std::uint64_t channel, std::string_view abort_marker) noexcept {
  abort_channel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(channel));
  abort_length = static_cast<DWORD>(std::min(abort_marker.size(), sizeof abort_bytes));
  std::memcpy(abort_bytes, abort_marker.data(), abort_length);
  std::signal(SIGABRT, on_abort);
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(end_with_exception_code);
}

std::optional<os_error> write_result_channel(std::uint64_t channel,
                                             std::string_view bytes) noexcept {
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(channel));
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(handle);
      return os_error{static_cast<int>(code),
                      "cannot write the result (os error " + std::to_string(code) + ")"};
    }
    bytes.remove_prefix(written);
  }
  ::CloseHandle(handle);
  return std::nullopt;
}

void unbuffer_c_standard_output() noexcept {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The report around the output has bare line feeds; text mode would add a CR to printf's.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void exit_now(int status) noexcept {
  std::_Exit(status);
}

struct test_thread::state {
  HANDLE handle = nullptr;
  entry_function entry = nullptr;
  void* argument = nullptr;
};

namespace {

unsigned __stdcall run_test_thread(void* raw) {
  const auto& started = *static_cast<const test_thread::state*>(raw);
  started.entry(started.argument);
  return 0;
}

}  // namespace

std::variant<test_thread, thread_start_failure> test_thread::start(std::size_t stack_size,
                                                                   entry_function entry,
                                                                   void* argument) {
  auto* started = new state{.handle = nullptr, .entry = entry, .argument = argument};
  // The size reserves address space only; pages are committed as the stack grows. Through the C
  // runtime, so that the thread's C library state is set up and released with it.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_test_thread, started,
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) {
    const int code = errno;
    delete started;
    return thread_start_failure{.would_block = code == EAGAIN,
                                .error = os_error{code, std::strerror(code)}};
  }
  started->handle = reinterpret_cast<HANDLE>(handle);
  return test_thread(started);
}

void test_thread::join() noexcept {
  if (state_ == nullptr) {
    return;
  }
  ::WaitForSingleObject(state_->handle, INFINITE);
  ::CloseHandle(state_->handle);
  delete state_;
  state_ = nullptr;
}

crash_stack::crash_stack() noexcept {
  // Stack kept back for the handler of a stack overflow; it only grows, so once per thread is
  // enough and nothing is undone.
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
}

crash_stack::~crash_stack() = default;

}  // namespace harness::impl::platform
