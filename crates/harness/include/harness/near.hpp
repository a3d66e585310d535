#pragma once

#include "harness/language.hpp"

#include <cstdint>
#include <string_view>

#include "harness/source_location.hpp"

// Floating-point comparisons with a tolerance. A NaN is never near anything, not even another
// NaN; an infinity is near only the same infinity.
namespace harness {

namespace impl {

enum class nearness : unsigned char { absolute, relative, ulps };

/// What a nearness check compared, for its failure message.
struct near_case {
  nearness kind;
  double left;
  double right;
  double tolerance;  // absolute or relative tolerance, or the number of ULPs
  bool single_precision = false;
};

[[noreturn]] void raise_near(const near_case& compared, std::string_view message,
                             source_location where);
bool record_near(const near_case& compared, std::string_view message, source_location where);

constexpr double magnitude(double value) noexcept {
  return value < 0 ? -value : value;
}

/// Written without <cmath>: a NaN fails every comparison below, so it is never near.
constexpr bool near_absolute(double left, double right, double tolerance) noexcept {
  return left == right || magnitude(left - right) <= tolerance;
}

constexpr bool near_relative(double left, double right, double tolerance) noexcept {
  const double larger = magnitude(left) > magnitude(right) ? magnitude(left) : magnitude(right);
  return left == right || magnitude(left - right) <= tolerance * larger;
}

/// How many representable values lie between `left` and `right`; the largest value for a NaN.
std::uint64_t ulps_between(double left, double right) noexcept;
std::uint64_t ulps_between(float left, float right) noexcept;

}  // namespace impl

/// Stops the test unless |left - right| <= tolerance.
inline void check_near(double left, double right, double tolerance, std::string_view message = {},
                       source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!impl::near_absolute(left, right, tolerance))) {
    impl::raise_near({impl::nearness::absolute, left, right, tolerance}, message, where);
  }
}

/// Records a failure unless |left - right| <= tolerance; returns whether it held.
inline bool expect_near(double left, double right, double tolerance, std::string_view message = {},
                        source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!impl::near_absolute(left, right, tolerance))) {
    return impl::record_near({impl::nearness::absolute, left, right, tolerance}, message, where);
  }
  return true;
}

/// Stops the test unless |left - right| <= tolerance × max(|left|, |right|): `tolerance` is a
/// fraction, e.g. 1e-9 for nine matching significant digits.
inline void check_near_relative(double left, double right, double tolerance,
                                std::string_view message = {},
                                source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!impl::near_relative(left, right, tolerance))) {
    impl::raise_near({impl::nearness::relative, left, right, tolerance}, message, where);
  }
}

/// Records a failure unless |left - right| <= tolerance × max(|left|, |right|).
inline bool expect_near_relative(double left, double right, double tolerance,
                                 std::string_view message = {},
                                 source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(!impl::near_relative(left, right, tolerance))) {
    return impl::record_near({impl::nearness::relative, left, right, tolerance}, message, where);
  }
  return true;
}

/// Stops the test unless `left` and `right` are at most `max_ulps` representable doubles apart
/// (0 means equal; +0 and -0 are 0 apart).
inline void check_near_ulps(double left, double right, std::uint64_t max_ulps,
                            std::string_view message = {},
                            source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(impl::ulps_between(left, right) > max_ulps)) {
    impl::raise_near({impl::nearness::ulps, left, right, static_cast<double>(max_ulps)}, message,
                     where);
  }
}

/// The same in single precision: ULPs of float.
inline void check_near_ulps(float left, float right, std::uint64_t max_ulps,
                            std::string_view message = {},
                            source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(impl::ulps_between(left, right) > max_ulps)) {
    impl::raise_near({impl::nearness::ulps, left, right, static_cast<double>(max_ulps), true},
                     message, where);
  }
}

/// Records a failure unless `left` and `right` are at most `max_ulps` doubles apart.
inline bool expect_near_ulps(double left, double right, std::uint64_t max_ulps,
                             std::string_view message = {},
                             source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(impl::ulps_between(left, right) > max_ulps)) {
    return impl::record_near({impl::nearness::ulps, left, right, static_cast<double>(max_ulps)},
                             message, where);
  }
  return true;
}

/// The same in single precision.
inline bool expect_near_ulps(float left, float right, std::uint64_t max_ulps,
                             std::string_view message = {},
                             source_location where = source_location::current()) {
  if (HARNESS_IMPL_UNLIKELY(impl::ulps_between(left, right) > max_ulps)) {
    return impl::record_near(
        {impl::nearness::ulps, left, right, static_cast<double>(max_ulps), true}, message, where);
  }
  return true;
}

}  // namespace harness
