#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/file.hpp"
#include "test_files.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

namespace {

logging::io_unexpected failure(const std::error_code& code) {
  return logging::io_unexpected(logging::platform::error_from_code(code));
}

}  // namespace

// The temporary directory is per user on Windows, so only links are refused here.
io_result<fs::path> scratch_root(std::string_view root_name) {
  std::error_code code;
  const fs::path temp = fs::temp_directory_path(code);
  if (code) {
    return failure(code);
  }
  fs::path root = temp / fs::path(std::string(root_name));
  fs::create_directory(root, code);
  if (code) {
    return failure(code);
  }
  const fs::file_status status = fs::symlink_status(root, code);
  if (code) {
    return failure(code);
  }
  if (fs::is_symlink(status) || !fs::is_directory(status)) {
    return logging::io_unexpected(io_error{logging::io_error_kind::permission_denied, std::nullopt,
                                           "refusing to use scratch root " + root.string() +
                                               ": it is a symbolic link or not a directory"});
  }
  return root;
}

// std::filesystem::remove_all removes links themselves and never descends through them.
io_result<void> remove_tree(const fs::path& path) {
  std::error_code code;
  fs::remove_all(path, code);
  if (code) {
    return failure(code);
  }
  return {};
}

io_result<void> give_to_nobody(const fs::path&) {
  return logging::io_unexpected(io_error{logging::io_error_kind::unsupported, std::nullopt,
                                         "changing a file's owner is a POSIX operation"});
}

bool running_as_superuser() {
  return false;
}

std::string user_suffix() {
  return "";
}

fs::path sibling_program(std::string_view name) {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  return fs::path(buffer).parent_path() / (std::string(name) + ".exe");
}

io_result<command_output> run_shell(const std::string& command_line) {
  std::fflush(nullptr);
  // cmd /c drops the first and the last quote of its command, so the whole line gets a pair of
  // its own; text mode turns the CRLF line ends of a Windows program into line feeds.
  const std::string quoted_line = "\"" + command_line + "\"";
  FILE* pipe = ::_popen(quoted_line.c_str(), "rt");
  if (pipe == nullptr) {
    return failure(std::error_code(errno, std::generic_category()));
  }
  command_output result;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    result.standard_output.append(buffer, got);
  }
  result.exit_status = ::_pclose(pipe);
  return result;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') {
      quoted += '\\';
    }
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace app::test_support
