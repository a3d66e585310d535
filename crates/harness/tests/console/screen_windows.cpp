/*
 * Starts a program with its standard output and error on one handle, waits for it to end, and then
 * reads back what arrived there. The two run functions each create an inheritable target, a
 * console screen buffer or a temporary file, and hand it to the same launching code. Reading
 * begins only after the child has ended, so the result is complete. Setup and start failures
 * become exceptions, and the target's handle is closed before an exception from the run leaves.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "console/screen.hpp"
#include "tests_support/windows_quoting.hpp"

namespace console {

namespace {

// Rows enough for the longest text the suite prints.
constexpr SHORT screen_height = 1000;

// Bright white on blue: unlike the usual grey on black, a reset that loses the background or the
// brightness shows.
constexpr WORD screen_attributes =
    BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

// Converts in two calls: the first only measures, the second fills a string of that size. The
// length is passed explicitly, so no terminator is counted, and empty text gives an empty string.
std::wstring widen(const std::string& text) {
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

/// This process's environment without the HARNESS_* variables.
std::wstring environment_block() {
  std::wstring block;
  wchar_t* parent = ::GetEnvironmentStringsW();
  // Entries lie end to end, each closed by a null, and an empty entry marks the end. The added 1
  // steps over the terminator.
  for (const wchar_t* entry = parent; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // Searching backwards from position 0 can match only at the start: HARNESS_X=1 is dropped,
    // MY_HARNESS_X=1 stays.
    if (std::wstring_view(entry).rfind(L"HARNESS_", 0) != 0) {
      block += std::wstring(entry) + L'\0';
    }
  }
  ::FreeEnvironmentStringsW(parent);
  return block + L'\0';
}

/// Runs the program to completion with both standard streams on `target`, which alone it
/// inherits.
int run_with_output(const std::string& program, const std::vector<std::string>& arguments,
                    HANDLE target) {
  const std::wstring path = widen(std::string(HARNESS_FIXTURE_DIR) + "/" + program + ".exe");
  std::wstring command_line = tests_support::quoted_windows_argument(path);
  for (const std::string& argument : arguments) {
    command_line += L' ' + tests_support::quoted_windows_argument(widen(argument));
  }
  std::wstring environment = environment_block();

  // The first call has no list to fill; it only reports how many bytes one attribute needs.
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  // This string is the list's memory, so it must outlive both the process creation and the
  // deletion of the list.
  std::string list_storage(list_size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
  ::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size);
  ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &target,
                              sizeof target, nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // With this flag the child takes its streams from the handles below; the input handle stays null
  // from the zeroed struct.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdOutput = target;
  startup.StartupInfo.hStdError = target;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION child{};
  // Inheritance must be on for the handle list to work, and the list then narrows it to `target`.
  // The command line is passed as a writable buffer because CreateProcessW may modify it. The two
  // flags announce the wide environment block and the extended startup struct.
  const BOOL started = ::CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                        environment.data(), nullptr, &startup.StartupInfo, &child);
  // Saved at once, because the clean-up call below could overwrite the thread's last error.
  const DWORD start_error = ::GetLastError();
  ::DeleteProcThreadAttributeList(attributes);
  if (!started) {
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(start_error));
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  ::CloseHandle(child.hProcess);
  ::CloseHandle(child.hThread);
  // Statuses above the int range turn negative: 0xC0000005, an access violation, becomes
  // -1073741819.
  return static_cast<int>(status);
}

// Reads from the top through the cursor's row, so a cursor on row 3 gives four rows. Output that
// ends in a newline leaves the cursor on a fresh row, which comes back as an empty last one.
std::vector<screen_row> read_screen(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen, &info)) {
    throw std::runtime_error("cannot read the screen's size");
  }
  std::vector<screen_row> rows;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    screen_row row;
    row.text.resize(screen_width);
    row.attributes.resize(screen_width);
    DWORD got_text = 0;
    DWORD got_attributes = 0;
    const COORD start{0, y};
    if (!::ReadConsoleOutputCharacterW(screen, reinterpret_cast<wchar_t*>(row.text.data()),
                                       screen_width, start, &got_text) ||
        !::ReadConsoleOutputAttribute(screen, row.attributes.data(), screen_width, start,
                                      &got_attributes) ||
        got_text != screen_width || got_attributes != screen_width) {
      throw std::runtime_error("cannot read screen row " + std::to_string(y));
    }
    // Cells never written hold blanks, so blanks printed at a row's end are cut along with them. A
    // row with "ok" in its first two cells has end 1 and length 2; a blank row has length 0. Both
    // vectors shrink together to keep one attribute per character.
    const std::size_t end = row.text.find_last_not_of(u' ');
    const std::size_t length = end == std::u16string::npos ? 0 : end + 1;
    row.text.resize(length);
    row.attributes.resize(length);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

// CONOUT$ names the attached console's screen even when standard output is redirected, so a
// captured run can still find its console.
bool has_console() {
  const HANDLE output =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::CloseHandle(output);
  return true;
}

screen_run run_on_screen(const std::string& program, const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE screen =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot make a console screen: error " +
                             std::to_string(::GetLastError()));
  }
  screen_run run;
  try {
    // The colours are set before the program starts, so that text it writes without choosing
    // colours gets them.
    if (!::SetConsoleScreenBufferSize(screen,
                                      COORD{static_cast<SHORT>(screen_width), screen_height}) ||
        !::SetConsoleTextAttribute(screen, screen_attributes)) {
      throw std::runtime_error("cannot set the screen up: error " +
                               std::to_string(::GetLastError()));
    }
    run.original_attributes = screen_attributes;
    run.exit_status = run_with_output(program, arguments, screen);
    run.rows = read_screen(screen);
  } catch (...) {
    ::CloseHandle(screen);
    throw;
  }
  ::CloseHandle(screen);
  return run;
}

file_run run_into_file(const std::string& program, const std::vector<std::string>& arguments) {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameW picks an unused name and creates the file;
  // CREATE_ALWAYS below then opens that existing file emptied.
  if (::GetTempPathW(MAX_PATH + 1, directory) == 0 ||
      ::GetTempFileNameW(directory, L"con", 0, name) == 0) {
    throw std::runtime_error("cannot name a temporary file");
  }
  const std::filesystem::path path(name);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot create a temporary file");
  }
  file_run run;
  try {
    run.exit_status = run_with_output(program, arguments, file);
  } catch (...) {
    ::CloseHandle(file);
    std::filesystem::remove(path);
    throw;
  }
  ::CloseHandle(file);
  // Binary mode keeps CR LF pairs as the program wrote them.
  std::ifstream in(path, std::ios::binary);
  run.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Closed before the removal, since Windows would refuse to delete the file while this stream has
  // it open.
  in.close();
  std::filesystem::remove(path);
  return run;
}

}  // namespace console
