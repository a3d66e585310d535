#include "capture/context.hpp"

#include "harness/thread.hpp"

namespace harness::impl {

namespace {
// Which test the calling thread works for; the routing stream buffers read it on every write.
thread_local std::shared_ptr<test_context> current_context;
}  // namespace

test_context* thread_test_context() noexcept {
  return current_context.get();
}

std::shared_ptr<test_context> current_test_context() noexcept {
  return current_context;
}

adopted_context::adopted_context(std::shared_ptr<test_context> context) noexcept
    : previous_(std::exchange(current_context, std::move(context))) {}

adopted_context::~adopted_context() {
  current_context = std::move(previous_);
}

}  // namespace harness::impl
