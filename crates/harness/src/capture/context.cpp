#include "capture/context.hpp"

#include "harness/thread.hpp"

namespace harness::impl {

namespace {
// Which test the calling thread works for; the routing stream buffers read it on every write. A
// plain pointer, owned by the adopted_context that set it: a thread-local with a destructor would
// make every test thread register and run an exit handler, and allocate to do so.
thread_local test_context* current_context = nullptr;
}  // namespace

test_context* thread_test_context() noexcept {
  return current_context;
}

std::shared_ptr<test_context> current_test_context() noexcept {
  return current_context != nullptr ? current_context->shared_from_this() : nullptr;
}

adopted_context::adopted_context(std::shared_ptr<test_context> context) noexcept
    : adopted_(std::move(context)), previous_(std::exchange(current_context, adopted_.get())) {}

adopted_context::~adopted_context() {
  current_context = previous_;
}

}  // namespace harness::impl
