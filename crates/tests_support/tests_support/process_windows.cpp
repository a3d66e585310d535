#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "tests_support/process.hpp"
#include "tests_support/windows_quoting.hpp"

namespace tests_support {

namespace {

std::wstring widen(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::wstring environment_block(const std::map<std::string, std::string>& extra) {
  std::wstring block;
  wchar_t* parent = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = parent; *entry != L'\0'; entry += wcslen(entry) + 1) {
    const std::wstring variable = entry;
    const std::wstring name = variable.substr(0, variable.find(L'=', 1));
    bool overridden = leaks_into_children(std::string(name.begin(), name.end()));
    for (const auto& [key, value] : extra) {
      overridden = overridden || _wcsicmp(widen(key).c_str(), name.c_str()) == 0;
    }
    if (!overridden) {
      block += variable + L'\0';
    }
  }
  ::FreeEnvironmentStringsW(parent);
  for (const auto& [key, value] : extra) {
    block += widen(key) + L'=' + widen(value) + L'\0';
  }
  return block + L'\0';
}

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
    out_target = ::CreateFileW(widen(*options.standard_output_path).c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  std::wstring command_line = quoted_windows_argument(widen(program));
  for (const std::string& argument : options.arguments) {
    command_line += L' ' + quoted_windows_argument(widen(argument));
  }
  std::wstring environment = environment_block(options.environment);

  // Only the two output handles reach the child: inheriting every inheritable handle would hand
  // it files that other test threads hold open, and keep them open for as long as it runs.
  HANDLE inherited[2] = {out_target, err_write};
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::string list_storage(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof inherited, nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = out_target;
  startup.StartupInfo.hStdError = err_write;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION child{};
  const BOOL started =
      ::CreateProcessW(widen(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                       environment.data(), nullptr, &startup.StartupInfo, &child);
  ::DeleteProcThreadAttributeList(attributes);
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (out_target != out_write) {
    ::CloseHandle(out_target);
  }
  if (!started) {
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    throw std::runtime_error("cannot start " + program + ": error " +
                             std::to_string(::GetLastError()));
  }

  process_result result;
  std::thread error_reader(drain, err_read, std::ref(result.standard_error));
  drain(out_read, result.standard_output);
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
