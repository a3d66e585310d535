#include "report/logfile.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace harness::impl {

namespace {

logfile_error last_error() {
  const int code = errno;
  return logfile_error{code, std::generic_category().message(code)};
}

std::FILE* open_for_writing(std::string_view utf8_path) {
  const std::u8string bytes(utf8_path.begin(), utf8_path.end());
  const std::filesystem::path path(bytes);
  // Binary mode: every line ends with a bare line feed on every platform.
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

}  // namespace

std::string logfile_line(const test_record& record) {
  std::string outcome_part;
  switch (record.result) {
    case outcome::passed:
      outcome_part = "ok";
      break;
    case outcome::ignored:
      outcome_part = "ignored";
      break;
    case outcome::failed:
    case outcome::time_limit_failed:
      outcome_part = "failed";
      break;
  }
  if (record.result != outcome::passed && !record.message.empty()) {
    outcome_part += ": " + record.message;
  }
  return outcome_part + ' ' + std::string(record.test->name) + '\n';
}

std::variant<logfile, logfile_error> open_logfile(std::string_view path) {
  errno = 0;
  std::FILE* file = open_for_writing(path);
  if (file == nullptr) {
    return last_error();
  }
  return logfile{std::unique_ptr<std::FILE, file_closer>(file)};
}

std::optional<logfile_error> logfile::append(const test_record& record) {
  const std::string line = logfile_line(record);
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() ||
      std::fflush(file.get()) != 0) {
    return last_error();
  }
  return std::nullopt;
}

}  // namespace harness::impl
