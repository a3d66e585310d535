/*
 * Keeps one thread alive to run a series of jobs. `run` puts an entry and its argument in a single
 * mutex-guarded slot and wakes the thread, which empties the slot, runs the entry unlocked and
 * waits again. The destructor raises `quit` through the same state and joins.
 */
#include "running/worker.hpp"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/thread_settings.hpp"

namespace harness::impl {

struct worker::state {
  std::mutex mutex;
  std::condition_variable wake;
  entry_function entry = nullptr;
  void* argument = nullptr;
  bool quit = false;
};

namespace {

void work(void* raw) noexcept {
  auto& shared = *static_cast<worker::state*>(raw);
  // Inherited from the thread that started this one, as a thread per test would have them.
  const auto settings = platform::thread_settings::of_current_thread();
  std::unique_lock lock(shared.mutex);
  for (;;) {
    // The predicate also sees a job or `quit` set before the thread first waits, when the
    // notification reaches nobody.
    shared.wake.wait(lock, [&] { return shared.entry != nullptr || shared.quit; });
    // A pending entry goes before `quit`: it still runs, and the thread ends on the next turn.
    if (shared.entry == nullptr) {
      return;
    }
    const auto entry = std::exchange(shared.entry, nullptr);
    void* const argument = std::exchange(shared.argument, nullptr);
    lock.unlock();
    settings.apply_to_current_thread();
    entry(argument);
    lock.lock();
  }
}

}  // namespace

worker::worker(std::unique_ptr<state> shared) noexcept : state_(std::move(shared)) {}

std::variant<std::unique_ptr<worker>, platform::thread_start_failure> worker::start(
    std::size_t stack_size) {
  std::unique_ptr<worker> made(new worker(std::make_unique<state>()));
  auto started = platform::test_thread::start(stack_size, work, made->state_.get());
  if (auto* failure = std::get_if<platform::thread_start_failure>(&started)) {
    return std::move(*failure);
  }
  made->thread_ = std::move(std::get<platform::test_thread>(started));
  return made;
}

void worker::run(entry_function entry, void* argument) noexcept {
  {
    std::lock_guard lock(state_->mutex);
    state_->entry = entry;
    state_->argument = argument;
  }
  state_->wake.notify_one();
}

worker::~worker() {
  if (!state_) {
    return;
  }
  {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
  }
  state_->wake.notify_one();
  // The join must come before `state_` is freed, as the thread uses its mutex until it returns.
  thread_.join();
}

// Releasing the pointer skips the destructor, whose join would block on the stuck test.
void worker::abandon(std::unique_ptr<worker> stuck) noexcept {
  (void)stuck.release();
}

}  // namespace harness::impl
