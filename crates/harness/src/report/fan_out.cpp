#include "report/fan_out.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "text/os_error.hpp"

namespace harness::impl {

namespace {

// What the console formats write for a crash is the test's output; most fit in this.
constexpr std::size_t crash_buffer_size = 64 * 1024;

std::optional<platform::os_error> write_to_file(std::FILE* file, const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0) {
    return std::nullopt;
  }
  const int code = errno;
  return platform::os_error{code, code != 0 ? std::strerror(code) : "write failed"};
}

}  // namespace

bool write_to_standard_output(std::string_view text) {
  if (const auto error = platform::write_all(platform::stream::standard_output, text)) {
    (void)platform::write_all(
        platform::stream::standard_error,
        "error: io error when listing tests: " + text::debug_form(*error) + "\n");
    return false;
  }
  return true;
}

fan_out::fan_out(std::vector<channel> channels) : channels_(std::move(channels)) {
  crash_text_.reserve(crash_buffer_size);
}

bool fan_out::write(channel& to, const std::string& text) {
  if (text.empty() || to.broken) {
    return true;
  }
  if (!to.file) {
    if (!write_to_standard_output(text)) {
      to.broken = true;
      output_failed_ = true;
      return false;
    }
    return true;
  }
  // Flushed at once, so that the file is complete up to the last event even if the process dies.
  if (const auto error = write_to_file(to.file.get(), text)) {
    (void)platform::write_all(platform::stream::standard_error,
                              "error: cannot write to the " + std::string(to.what) + " " +
                                  harness::quoted(to.path) + ": " + text::describe(*error) + "\n");
    to.broken = true;
    file_failed_ = true;
  }
  return true;
}

bool fan_out::deliver(const event& e) {
  if (output_failed_) {
    return false;
  }
  for (channel& to : channels_) {
    text_.clear();
    report(to.format, e, text_);
    if (!write(to, text_)) {
      return false;
    }
  }
  return true;
}

void fan_out::deliver_crash(const test_crashed& e) noexcept {
  for (channel& to : channels_) {
    if (to.broken) {
      continue;
    }
    try {
      crash_text_.clear();
      report(to.format, e, crash_text_);
      if (!to.file) {
        (void)platform::write_all(platform::stream::standard_output, crash_text_);
      } else {
        (void)write_to_file(to.file.get(), crash_text_);
      }
    } catch (...) {
      // Best effort: the process is going down either way.
    }
  }
}

}  // namespace harness::impl
