#include "capture/test_state.hpp"

#include <algorithm>

#include "harness/context.hpp"
#include "harness/table.hpp"
#include "harness/thread.hpp"

namespace harness::impl {

namespace {
// Which test the calling thread works for; the routing stream buffers read it on every write. A
// plain pointer, owned by the adopted_context or helper ticket that set it: a thread-local with a
// destructor would make every test thread register and run an exit handler, and allocate to do so.
thread_local test_context* current_context = nullptr;
// The innermost harness::context alive on the calling thread.
thread_local const context_frame* innermost_frame = nullptr;
}  // namespace

test_context* thread_test_context() noexcept {
  return current_context;
}

const test_descriptor* current_test() noexcept {
  return current_context != nullptr ? current_context->test : nullptr;
}

adopted_context::adopted_context(std::shared_ptr<test_context> context) noexcept
    : adopted_(std::move(context)), previous_(std::exchange(current_context, adopted_.get())) {}

adopted_context::~adopted_context() {
  current_context = previous_;
}

std::uint64_t test_context::note_failure(failure_kind kind, std::string_view message,
                                         const source_location& where, failure_flow flow) {
  std::lock_guard lock(mutex);
  if (!failed_) {
    failed_ = true;
    first_kind_ = kind;
    first_failure_ = message;
  }
  if (flow == failure_flow::goes_on) {
    return 0;
  }
  const std::uint64_t id = next_check_++;
  unstopped_.push_back({id, where});
  return id;
}

void test_context::stopped(std::uint64_t id) {
  std::lock_guard lock(mutex);
  std::erase_if(unstopped_, [id](const raised_check& check) { return check.id == id; });
}

recorded_failures test_context::failures() {
  std::lock_guard lock(mutex);
  recorded_failures result{
      .failed = failed_, .first_kind = first_kind_, .first_message = first_failure_};
  if (!unstopped_.empty()) {
    result.swallowed = unstopped_.front().where;
  }
  return result;
}

void test_context::helper_started() {
  std::lock_guard lock(mutex);
  ++helpers_;
}

void test_context::helper_ended() {
  {
    std::lock_guard lock(mutex);
    --helpers_;
  }
  helpers_done_.notify_all();
}

void test_context::wait_for_helpers() {
  std::unique_lock lock(mutex);
  helpers_done_.wait(lock, [this] { return helpers_ == 0; });
}

std::vector<std::string> context_lines() {
  std::vector<std::string> lines;
  for (const context_frame* frame = innermost_frame; frame != nullptr; frame = frame->outer) {
    lines.push_back(frame->text);
  }
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// A ticket owns a heap copy of the test's shared pointer, so that the public header needs no
// <memory>; one allocation per helper thread.
helper_ticket::helper_ticket() : state_(nullptr) {
  if (current_context != nullptr) {
    current_context->helper_started();
    state_ = new std::shared_ptr<test_context>(current_context->shared_from_this());
  }
}

helper_ticket::helper_ticket(helper_ticket&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)) {}

helper_ticket::~helper_ticket() {
  if (auto* context = static_cast<std::shared_ptr<test_context>*>(state_)) {
    (*context)->helper_ended();
    delete context;
  }
}

// A helper thread starts with no test of its own, so there is nothing to restore. The ticket
// outlives the scope and keeps the context alive.
helper_ticket::adopted::adopted(const helper_ticket& ticket) noexcept {
  if (ticket.state_ != nullptr) {
    current_context = static_cast<std::shared_ptr<test_context>*>(ticket.state_)->get();
  }
}

helper_ticket::adopted::~adopted() {
  current_context = nullptr;
}

}  // namespace harness::impl

namespace harness {

context::context(std::string_view text) : frame_{std::string(text), impl::innermost_frame} {
  impl::innermost_frame = &frame_;
}

context::~context() {
  impl::innermost_frame = frame_.outer;
}

}  // namespace harness
