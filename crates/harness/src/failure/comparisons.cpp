// The failures of the comparisons (harness/compare.hpp, harness/near.hpp): what they say, and
// whether they stop the test or let it go on.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "harness/check.hpp"
#include "harness/compare.hpp"
#include "harness/near.hpp"

namespace harness::impl {

namespace {

std::string_view name_of(relation op) {
  switch (op) {
    case relation::eq:
      return "eq";
    case relation::ne:
      return "ne";
    case relation::lt:
      return "lt";
    case relation::le:
      return "le";
    case relation::gt:
      return "gt";
    // The last relation leaves the switch for the final return, so every path returns a value
    // without a default label.
    case relation::ge:
      break;
  }
  return "ge";
}

std::string_view symbol_of(relation op) {
  switch (op) {
    case relation::eq:
      return "==";
    case relation::ne:
      return "!=";
    case relation::lt:
      return "<";
    case relation::le:
      return "<=";
    case relation::gt:
      return ">";
    case relation::ge:
      break;
  }
  return ">=";
}

/// The caller's message, if any, on a line of its own before what the check says.
std::string with_message(std::string_view message) {
  std::string text(message);
  if (!text.empty()) {
    text += '\n';
  }
  return text;
}

// The fatal flag only picks the name in the text; stopping the test is up to the caller. For lt
// with fatal set, the first line reads "check_lt failed: expected left < right".
std::string comparison_message(relation op, bool fatal, const comparison_text& text,
                               std::string_view message) {
  std::string out = with_message(message);
  out += fatal ? "check_" : "expect_";
  out += name_of(op);
  out += " failed: expected left ";
  out += symbol_of(op);
  out += " right\n   left: " + text.left + "\n  right: " + text.right;
  if (!text.difference.empty()) {
    out += "\n  " + text.difference;
  }
  return out;
}

// The value arrives as a double even when floats were compared. Narrowing it back makes it print
// as a float, without digits that come only from widening.
std::string printed_number(double value, bool single_precision) {
  return single_precision ? print_floating(static_cast<float>(value)) : print_floating(value);
}

// NaN is the only value that differs from itself.
bool is_nan(double value) {
  return value != value;
}

std::string near_message(const near_case& compared, bool fatal, std::string_view message) {
  std::string out = with_message(message);
  out += fatal ? "check_near" : "expect_near";
  const std::string tolerance = print_floating(compared.tolerance);
  switch (compared.kind) {
    case nearness::absolute:
      out += " failed: expected |left - right| <= " + tolerance;
      break;
    case nearness::relative:
      out +=
          "_relative failed: expected |left - right| <= " + tolerance + " * max(|left|, |right|)";
      break;
    case nearness::ulps:
      // The tolerance is a double for every kind of nearness; as a ULP count it is cast to an
      // integer, so 4.0 prints as 4.
      out += "_ulps failed: expected left and right at most " +
             std::to_string(static_cast<std::uint64_t>(compared.tolerance)) + " ULPs apart";
      break;
  }
  out += "\n   left: " + printed_number(compared.left, compared.single_precision) +
         "\n  right: " + printed_number(compared.right, compared.single_precision);
  // This must come before the distances: a difference with NaN is NaN again, and the ULP count
  // would be the placeholder maximum.
  if (is_nan(compared.left) || is_nan(compared.right)) {
    return out + "\n  a NaN is never near anything";
  }
  if (compared.kind == nearness::ulps) {
    // Floats must be narrowed before counting, because the steps are those of the type. Two
    // neighbouring normal floats are 1 ULP apart as floats but 536870912 apart as doubles.
    const std::uint64_t apart =
        compared.single_precision
            ? ulps_between(static_cast<float>(compared.left), static_cast<float>(compared.right))
            : ulps_between(compared.left, compared.right);
    return out + "\n  ULPs apart: " + std::to_string(apart);
  }
  const double difference = magnitude(compared.left - compared.right);
  return out + "\n  |left - right|: " + print_floating(difference);
}

/// Maps floating-point values onto integers in the same order, one apart for neighbours, with
/// +0 and -0 on the same integer.
template <class Bits, class Float>
Bits ordered(Float value) {
  constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
  const auto bits = std::bit_cast<Bits>(value);
  // Negative values count down from the sign value and the others count up. Both zeros give sign
  // itself, and the smallest values on either side give sign - 1 and sign + 1, so those two are 2
  // apart.
  return (bits & sign) != 0 ? sign - (bits & ~sign) : sign + bits;
}

template <class Bits, class Float>
std::uint64_t distance(Float left, Float right) {
  // NaN bit patterns would otherwise map to integers just beyond infinity and could look close to
  // it. The maximum is larger than any real distance.
  if (left != left || right != right) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  const Bits a = ordered<Bits>(left);
  const Bits b = ordered<Bits>(right);
  // The integers are unsigned, so the smaller is subtracted from the larger to keep the result
  // from wrapping.
  return a > b ? a - b : b - a;
}

}  // namespace

// Does not return: raise_failure ends the check, and the message uses the "check_" name.
[[noreturn]] void raise_comparison(relation op, const comparison_text& text,
                                   std::string_view message, source_location where) {
  raise_failure(comparison_message(op, true, text, message), where);
}

// The counterpart that lets the test go on; the result of record_failure is passed through to the
// caller.
bool record_comparison(relation op, const comparison_text& text, std::string_view message,
                       source_location where) {
  return record_failure(comparison_message(op, false, text, message), where);
}

// Only the sign of the result matters, as with strcmp.
int c_text_order(const char* left, const char* right) noexcept {
  if (left == nullptr || right == nullptr) {
    // strcmp must not see a null pointer. Two nulls give 0, null against text gives -1 and text
    // against null gives 1, so null sorts before even an empty string.
    return (left != nullptr) - (right != nullptr);
  }
  return std::strcmp(left, right);
}

[[noreturn]] void raise_near(const near_case& compared, std::string_view message,
                             source_location where) {
  raise_failure(near_message(compared, true, message), where);
}

bool record_near(const near_case& compared, std::string_view message, source_location where) {
  return record_failure(near_message(compared, false, message), where);
}

std::uint64_t ulps_between(double left, double right) noexcept {
  return distance<std::uint64_t>(left, right);
}

// The integer type must be as wide as the floating-point type, or the bit_cast in ordered does not
// compile; the result is widened to 64 bits.
std::uint64_t ulps_between(float left, float right) noexcept {
  return distance<std::uint32_t>(left, right);
}

}  // namespace harness::impl
