#include <exception>
#include <thread>

#include "capture/sections.hpp"
#include "capture/test_state.hpp"
#include "harness/check.hpp"
#include "harness/section.hpp"

namespace harness::impl {

section_guard::section_guard(std::string_view name, source_location where) {
  test_context* context = thread_test_context();
  // A helper thread runs at the same time as the body: which run enters its sections would
  // depend on timing.
  if (context == nullptr || context->test == nullptr ||
      context->sections.owner != std::this_thread::get_id()) {
    raise_failure(
        "HARNESS_SECTION is for the test's own thread, not a helper thread or one of no "
        "test",
        where);
  }
  entered_ = enter_section(context->sections, name, where);
  if (entered_) {
    exceptions_at_entry_ = std::uncaught_exceptions();
    context->set_section_path(open_section_path(context->sections));
  }
}

section_guard::~section_guard() {
  if (!entered_) {
    return;
  }
  test_context* context = thread_test_context();
  const bool unwinding = std::uncaught_exceptions() > exceptions_at_entry_;
  leave_section(context->sections, unwinding);
  // An exception keeps the path of the section it left: the harness reports it after unwinding.
  if (!unwinding) {
    context->set_section_path(open_section_path(context->sections));
  }
}

}  // namespace harness::impl
