#pragma once

// How a process waits for the scratch root's lock while another holds it: it tries again every
// moment, says once on standard error that it waits, for which file and which process, and gives
// up just before HARNESS_TEST_TIMEOUT would end its test anyway, so that the failure says why.

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace app::test_support {

inline constexpr auto lock_retry_interval = std::chrono::milliseconds(20);
inline constexpr auto lock_wait_announced_after = std::chrono::milliseconds(1500);
// Taken off HARNESS_TEST_TIMEOUT: the wait ends, and the test fails, before the harness stops it.
inline constexpr auto lock_wait_margin = std::chrono::milliseconds(500);

/// How long the wait may last: HARNESS_TEST_TIMEOUT less the margin (at least half of it), or no
/// limit when the variable does not hold a positive number of seconds.
inline std::optional<std::chrono::milliseconds> lock_wait_limit() {
  const char* value = std::getenv("HARNESS_TEST_TIMEOUT");
  if (value == nullptr) {
    return std::nullopt;
  }
  const std::string_view text(value);
  unsigned long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || seconds == 0 || seconds > 86400) {
    return std::nullopt;
  }
  const std::chrono::milliseconds whole = std::chrono::seconds(seconds);
  return whole - lock_wait_margin > whole / 2 ? whole - lock_wait_margin : whole / 2;
}

/// " (process N)" for a lock file whose content is the holder's process id, as the holder writes
/// it once it has the lock; empty when the content is not one (a holder that has not written yet).
inline std::string holder_of(std::string_view lock_file_content) {
  while (!lock_file_content.empty() &&
         (lock_file_content.back() == '\n' || lock_file_content.back() == '\0')) {
    lock_file_content.remove_suffix(1);
  }
  unsigned long pid = 0;
  const auto [end, error] = std::from_chars(
      lock_file_content.data(), lock_file_content.data() + lock_file_content.size(), pid);
  if (lock_file_content.empty() || error != std::errc() ||
      end != lock_file_content.data() + lock_file_content.size()) {
    return {};
  }
  return " (process " + std::to_string(pid) + ")";
}

inline std::string lock_wait_announcement(const std::string& lock_path, const std::string& holder) {
  return "waiting for another run to release " + lock_path + holder + "\n";
}

inline std::string lock_wait_given_up(const std::string& lock_path, const std::string& holder,
                                      std::chrono::milliseconds waited) {
  return "gave up after " + std::to_string(waited.count()) +
         " ms, before HARNESS_TEST_TIMEOUT, waiting for another run to release " + lock_path +
         holder;
}

/// What one attempt at the lock found.
enum class lock_attempt { taken, busy, failed };

/// How the wait ended: taken, failed (the attempt says why), or busy until the limit, with the
/// message that says so.
struct lock_wait_outcome {
  lock_attempt last;
  std::string given_up;
};

/// The wait itself, for every platform: `attempt()` tries the lock once, `holder()` names who
/// holds it (holder_of), and `say(line)` writes a line to standard error.
template <class Attempt, class Holder, class Say>
lock_wait_outcome wait_for_lock(const std::string& lock_path, Attempt attempt, Holder holder,
                                Say say) {
  const auto started = std::chrono::steady_clock::now();
  const auto limit = lock_wait_limit();
  bool announced = false;
  for (;;) {
    const lock_attempt found = attempt();
    if (found != lock_attempt::busy) {
      return {found, {}};
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (limit && waited >= *limit) {
      return {lock_attempt::busy, lock_wait_given_up(lock_path, holder(), waited)};
    }
    if (!announced && waited >= lock_wait_announced_after) {
      announced = true;
      say(lock_wait_announcement(lock_path, holder()));
    }
    std::this_thread::sleep_for(lock_retry_interval);
  }
}

}  // namespace app::test_support
