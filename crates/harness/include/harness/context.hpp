#pragma once

#include "harness/language.hpp"

#include <string>
#include <string_view>

namespace harness {

namespace impl {

/// One entry of a thread's context stack; the stack lives in the `context` objects themselves.
struct context_frame {
  std::string text;
  const context_frame* outer = nullptr;
};

}  // namespace impl

/// While it lives, every failure report raised on this thread (a check, an expect, an unwrap)
/// carries a line "context: TEXT", outermost first and innermost last. For loops and helpers:
///
///     for (const auto& row : rows) {
///       harness::context here("row " + harness::printed(row.input));
///       harness::check_eq(parse(row.input), row.expected);
///     }
class context {
 public:
  explicit context(std::string_view text);
  ~context();
  context(const context&) = delete;
  context& operator=(const context&) = delete;

 private:
  impl::context_frame frame_;
};

}  // namespace harness
