/*
 * Runs a child beside the caller through two anonymous pipes, with standard output and error
 * sharing one. start_child returns the process handle and this side's pipe ends in a
 * child_process; read_line and finish_child take output from its pending buffer, which read_more
 * fills. The process handle stays open until finish_child, so still_running can query it
 * repeatedly without using up the exit code. finish_child closes the handles and must be the last
 * call.
 */
#include "tests_support/child_process.hpp"

#include <stdexcept>

#include "tests_support/spawn_windows.hpp"

namespace tests_support {

namespace {

bool read_more(child_process& child) {
  char buffer[4096];
  DWORD got = 0;
  // ReadFile fails once the writing ends are closed and the pipe is drained, so a failure is taken
  // as the end of the output.
  if (!::ReadFile(static_cast<HANDLE>(child.output), buffer, sizeof buffer, &got, nullptr) ||
      got == 0) {
    return false;
  }
  // Filtering byte by byte also handles a CRLF split between two reads. A read of nothing but '\r'
  // adds no text yet returns true, so callers simply read on.
  for (DWORD i = 0; i < got; ++i) {
    if (buffer[i] != '\r') {  // a Windows program's CRLF line ends, as text mode would read them
      child.pending += buffer[i];
    }
  }
  return true;
}

}  // namespace

child_process start_child(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment) {
  // TRUE makes both ends of each pipe inheritable; the two ends that this process keeps lose the
  // flag again before the spawn. A child holding a copy of input_write would never see its own
  // input end.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE input_read = nullptr;
  HANDLE input_write = nullptr;
  HANDLE output_read = nullptr;
  HANDLE output_write = nullptr;
  if (!::CreatePipe(&input_read, &input_write, &inheritable, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  if (!::CreatePipe(&output_read, &output_write, &inheritable, 0)) {
    ::CloseHandle(input_read);
    ::CloseHandle(input_write);
    throw std::runtime_error("CreatePipe failed");
  }
  ::SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);

  PROCESS_INFORMATION started{};
  try {
    started =
        windows::spawn(program, arguments, environment, input_read, output_write, output_write);
  } catch (...) {
    for (const HANDLE handle : {input_read, input_write, output_read, output_write}) {
      ::CloseHandle(handle);
    }
    throw;
  }
  ::CloseHandle(input_read);
  ::CloseHandle(output_write);
  ::CloseHandle(started.hThread);
  // This process has closed its copy of output_write by now; while it stayed open, ReadFile would
  // wait on after the child's end.
  child_process child;
  child.process = started.hProcess;
  child.input = input_write;
  child.output = output_read;
  return child;
}

std::optional<std::string> read_line(child_process& child) {
  for (;;) {
    if (const auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    if (!read_more(child)) {
      return std::nullopt;
    }
  }
}

bool still_running(child_process& child) {
  // A wait of 0 ms returns at once, and WAIT_TIMEOUT means that the process has not ended.
  return ::WaitForSingleObject(static_cast<HANDLE>(child.process), 0) == WAIT_TIMEOUT;
}

std::optional<bool> waiting_for_a_file_lock(const child_process&) {
  return std::nullopt;
}

child_result finish_child(child_process& child) {
  // Closing the input first lets a child that reads to the end of its input finish, which in turn
  // ends the output read below.
  if (child.input != nullptr) {
    ::CloseHandle(static_cast<HANDLE>(child.input));
    child.input = nullptr;
  }
  while (read_more(child)) {
  }
  ::CloseHandle(static_cast<HANDLE>(child.output));
  child.output = nullptr;
  ::WaitForSingleObject(static_cast<HANDLE>(child.process), INFINITE);
  // The exit code is final only after the wait above; a process still running would report
  // STILL_ACTIVE.
  DWORD status = 0;
  ::GetExitCodeProcess(static_cast<HANDLE>(child.process), &status);
  ::CloseHandle(static_cast<HANDLE>(child.process));
  child.process = nullptr;
  // Windows has no signals: a crash is an exit code such as 0xC0000005 or 3 (abort).
  child.exit_status = static_cast<int>(status);
  // The cast to int makes a code such as 0xC0000005 read as -1073741819.
  return child_result{std::move(child.pending), child.exit_status, std::nullopt};
}

}  // namespace tests_support
