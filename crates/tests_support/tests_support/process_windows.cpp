/*
 * Runs a program to its end and returns its exit status with the text it wrote to standard output
 * and standard error. Both streams run through pipes whose write ends go to windows::spawn. The
 * parent then closes its own write ends, drains both pipes, and only after that waits for the
 * process and reads its status.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "tests_support/process.hpp"
#include "tests_support/spawn_windows.hpp"

namespace tests_support {

namespace {

// Reads until ReadFile fails, which happens once the last write handle is closed. The caller must
// therefore close its own copies first, or this would block forever.
void drain(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    sink.append(buffer, got);
  }
}

}  // namespace

process_result run_process(const std::string& program, const process_options& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !::CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE out_target = out_write;
  if (options.standard_output_path) {
    out_target = ::CreateFileW(windows::widen(*options.standard_output_path).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  PROCESS_INFORMATION child{};
  try {
    child = windows::spawn(program, options.arguments, options.environment, nullptr, out_target,
                           err_write);
  } catch (...) {
    for (const HANDLE handle : {out_read, out_write, err_read, err_write}) {
      ::CloseHandle(handle);
    }
    if (out_target != out_write) {
      ::CloseHandle(out_target);
    }
    throw;
  }
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (out_target != out_write) {
    ::CloseHandle(out_target);
  }

  process_result result;
  // Both pipes are read at once: a child blocked on a full error pipe would never finish its
  // output, and reading one after the other would hang.
  std::thread error_reader(drain, err_read, std::ref(result.standard_error));
  drain(out_read, result.standard_output);
  // The thread writes into `result`, so it must end before the return.
  error_reader.join();
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  // Windows has no signals: a crash is an exit code such as 0xC0000005 or 3 (abort).
  result.exit_status = static_cast<int>(status);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
  ::CloseHandle(out_read);
  ::CloseHandle(err_read);
  return result;
}

}  // namespace tests_support
