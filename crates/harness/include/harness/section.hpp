#pragma once

#include "harness/language.hpp"

#include <string_view>

#include "harness/source_location.hpp"

namespace harness::impl {

/// A section as the body reaches it: entered (true) or passed over in this run, and left when the
/// guard ends. Made on the test's own thread only.
class section_guard {
 public:
  explicit section_guard(std::string_view name, source_location where = source_location::current());
  ~section_guard();
  section_guard(const section_guard&) = delete;
  section_guard& operator=(const section_guard&) = delete;

  explicit operator bool() const noexcept { return entered_; }

 private:
  int exceptions_at_entry_ = 0;  // std::uncaught_exceptions(): more at the end means unwinding
  bool entered_ = false;
};

}  // namespace harness::impl

#define HARNESS_IMPL_SECTION_CAT2(a, b) a##b
#define HARNESS_IMPL_SECTION_CAT(a, b) HARNESS_IMPL_SECTION_CAT2(a, b)

/// A section of the test's body; the statement or braces that follow are its code. The body runs
/// once per leaf section, entering one of them in each run, and the code outside the sections runs
/// in every run. `name` is a string (literal, std::string, std::string_view).
#define HARNESS_SECTION(name)                                                         \
  if (const ::harness::impl::section_guard HARNESS_IMPL_SECTION_CAT(harness_section_, \
                                                                    __LINE__){(name)})
