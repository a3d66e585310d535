#include "report/fan_out.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "harness/check.hpp"
#include "platform/os_error_text.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

std::optional<platform::os_error> write_to_file(std::FILE* file, const std::string& text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0) {
    return std::nullopt;
  }
  const int code = errno;
  return platform::os_error{code, code != 0 ? std::strerror(code) : "write failed"};
}

/// A sink that gathers bytes in a fixed buffer and hands them to one file with write calls.
struct raw_target {
  std::FILE* file;  // standard output when null
  char* buffer;
  std::size_t capacity;
  std::size_t used;
  bool failed;

  void flush() noexcept {
    if (used != 0 && !failed) {
      failed = !platform::write_now(file, {buffer, used});
    }
    used = 0;
  }

  static void put(void* target, std::string_view bytes) {
    auto& self = *static_cast<raw_target*>(target);
    while (!bytes.empty() && !self.failed) {
      if (self.used == self.capacity) {
        self.flush();
      }
      const std::size_t taken = std::min(bytes.size(), self.capacity - self.used);
      std::memcpy(self.buffer + self.used, bytes.data(), taken);
      self.used += taken;
      bytes.remove_prefix(taken);
    }
  }
};

}  // namespace

bool write_to_standard_output(std::string_view text) {
  if (const auto error = platform::write_all(platform::stream::standard_output, text)) {
    (void)platform::write_all(
        platform::stream::standard_error,
        "error: io error when listing tests: " + platform::debug_form(*error) + "\n");
    return false;
  }
  return true;
}

fan_out::fan_out(std::vector<channel> channels) : channels_(std::move(channels)) {}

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
                                  harness::quoted(to.path) + ": " + platform::describe(*error) +
                                  "\n");
    to.broken = true;
    file_failed_ = true;
  }
  return true;
}

/// What a cut-short report needs to know beyond the reporters: when the run began, which tests
/// run. Room to blame them is made here, on the main thread, where allocating is safe.
void fan_out::track(const event& e) {
  if (std::holds_alternative<run_started>(e)) {
    started_ = std::chrono::steady_clock::now();
  } else if (const auto* test = std::get_if<test_started>(&e)) {
    running_.push_back(test->test);
    blamed_.reserve(running_.size());
  } else if (const auto* finished = std::get_if<test_finished>(&e)) {
    const auto found = std::find(running_.begin(), running_.end(), finished->record.test);
    if (found != running_.end()) {
      running_.erase(found);
    }
  }
}

bool fan_out::deliver(const event& e) {
  int expected = idle;
  if (!state_.compare_exchange_strong(expected, delivering)) {
    // The run has been cut short on another thread, which ends the process.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }
  if (const auto* crashed = std::get_if<test_crashed>(&e)) {
    // The main thread ends the run itself (a test that hangs).
    state_.store(ended);
    cut_short(*crashed);
    return !output_failed_;
  }
  track(e);
  for (channel& to : channels_) {
    if (to.broken) {
      continue;
    }
    text_.clear();
    report(to.format, e, text::string_sink(text_));
    // A console that cannot be written stops the run; the files still get this event.
    (void)write(to, text_);
  }
  state_.store(idle);
  return !output_failed_;
}

void fan_out::deliver_crash(const test_crashed& crashed) noexcept {
  for (;;) {
    int expected = idle;
    if (state_.compare_exchange_strong(expected, ended)) {
      break;
    }
    if (expected == ended) {
      return;
    }
    // The main thread is writing an event; if it never finishes, the crash watchdog ends the
    // process.
    platform::pause_briefly();
  }
  cut_short(crashed);
}

void fan_out::cut_short(const test_crashed& crashed) noexcept {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now() - started_);
  cut_short_run run = cut_short_by(crashed, elapsed);
  if (crashed.test == nullptr) {
    // Every test running is blamed; room for each was made when it started.
    blamed_.clear();
    for (const test_descriptor* test : running_) {
      blamed_.push_back(test_crashed{.test = test, .output = {}, .cause = crashed.cause});
    }
    run.blamed = blamed_;
  }
  for (channel& to : channels_) {
    if (to.broken) {
      continue;
    }
    raw_target target{.file = to.file.get(),
                      .buffer = raw_.data(),
                      .capacity = raw_.size(),
                      .used = 0,
                      .failed = false};
    try {
      report(to.format, run, text::sink{&target, raw_target::put});
    } catch (...) {
      // Nothing above allocates; should a reporter throw all the same, the other files go on.
    }
    target.flush();
  }
}

}  // namespace harness::impl
