// The report of HARNESS_CHECK and HARNESS_EXPECT (harness/expression.hpp).
#include "harness/expression.hpp"

namespace harness::impl {

// A non-empty `message` goes on a line of its own above the verdict, and a null `values` ends the
// report after the expression text.
std::string expression_message(bool fatal, std::string_view text, const comparison_text* values,
                               std::string_view message) {
  std::string out(message);
  if (!out.empty()) {
    out += '\n';
  }
  out += fatal ? "check failed: " : "expect failed: ";
  out += text;
  if (values == nullptr) {
    return out;
  }
  // An empty right text selects the one-value form, which leaves out `difference`.
  if (values->right.empty()) {
    return out + "\n  value: " + values->left;
  }
  out += "\n   left: " + values->left + "\n  right: " + values->right;
  if (!values->difference.empty()) {
    out += "\n  " + values->difference;
  }
  return out;
}

}  // namespace harness::impl
