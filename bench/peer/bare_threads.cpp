// The floor of a thread per test: starts COUNT named threads that do nothing, never more than
// WIDTH at once, and joins them all. The harness cannot run COUNT trivial tests faster than this.
//
//   bare_threads COUNT [WIDTH] [queue|oldest]
//
// WIDTH defaults to the logical processor count, as the harness's test threads do. In `queue`
// mode (the default) a finished thread signals the main thread through a mutex, a condition
// variable and a queue, and the main thread joins it and starts the next one: the harness's own
// scheme, which it needs because tests end in any order. `oldest` joins the oldest running thread
// instead and needs no signal at all, which is the cheapest way to keep WIDTH threads in flight
// when every thread does the same nothing.

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

/// Names the calling thread as the harness names a test's thread (Linux keeps 15 bytes).
void name_current_thread(const std::string& name) {
  char truncated[16] = {};
  std::memcpy(truncated, name.data(), std::min(name.size(), sizeof truncated - 1));
  ::pthread_setname_np(::pthread_self(), truncated);
}

std::string thread_name(std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "trivial_%05zu", index);
  return name;
}

/// Keeps up to `width` threads running; a finished thread reports its slot through a queue.
void run_with_completion_queue(std::size_t count, std::size_t width) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::size_t> finished;
  std::vector<std::thread> slots(width);
  std::vector<std::size_t> free_slots;
  for (std::size_t slot = 0; slot < width; ++slot) {
    free_slots.push_back(width - 1 - slot);
  }
  const auto join_one = [&] {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !finished.empty(); });
    const std::size_t slot = finished.front();
    finished.pop_front();
    lock.unlock();
    slots[slot].join();
    free_slots.push_back(slot);
  };
  for (std::size_t index = 0; index < count; ++index) {
    if (free_slots.empty()) {
      join_one();
    }
    const std::size_t slot = free_slots.back();
    free_slots.pop_back();
    slots[slot] = std::thread([&, slot, name = thread_name(index)] {
      name_current_thread(name);
      {
        std::lock_guard lock(mutex);
        finished.push_back(slot);
      }
      ready.notify_one();
    });
  }
  while (free_slots.size() < width) {
    join_one();
  }
}

/// Keeps up to `width` threads running by joining the oldest before starting another.
void run_joining_oldest(std::size_t count, std::size_t width) {
  std::deque<std::thread> running;
  for (std::size_t index = 0; index < count; ++index) {
    if (running.size() >= width) {
      running.front().join();
      running.pop_front();
    }
    running.emplace_back([name = thread_name(index)] { name_current_thread(name); });
  }
  for (std::thread& thread : running) {
    thread.join();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bare_threads COUNT [WIDTH] [queue|oldest]\n", stderr);
    return 2;
  }
  const std::size_t count = std::strtoul(argv[1], nullptr, 10);
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t width = argc > 2 ? std::strtoul(argv[2], nullptr, 10)
                                     : static_cast<std::size_t>(std::max(online, 1L));
  const std::string_view mode = argc > 3 ? argv[3] : "queue";
  if (width == 0 || (mode != "queue" && mode != "oldest")) {
    std::fputs("bare_threads: WIDTH must be positive and the mode queue or oldest\n", stderr);
    return 2;
  }
  if (mode == "queue") {
    run_with_completion_queue(count, width);
  } else {
    run_joining_oldest(count, width);
  }
  std::printf("started and joined %zu threads, %zu at a time (%s)\n", count, width, mode.data());
  return 0;
}
