#pragma once

// Catch2's matchers on the harness's check_that: REQUIRE_THAT and CHECK_THAT, the bases of a
// matcher (a user's own derives from MatcherBase<T>) and their combinations with && || !. The
// report says in words what was expected and shows the value.
#include <string>
#include <type_traits>
#include <utility>

#include "harness/matchers.hpp"
#include "harness/source_location.hpp"

namespace Catch {

struct CaseSensitive {
  enum Choice { Yes, No };
};

namespace Matchers {

/// What every matcher is: a description of what it accepts.
class MatcherUntypedBase {
 public:
  MatcherUntypedBase() = default;
  MatcherUntypedBase(const MatcherUntypedBase&) = default;
  MatcherUntypedBase(MatcherUntypedBase&&) = default;
  virtual ~MatcherUntypedBase() = default;
  [[nodiscard]] virtual std::string describe() const = 0;
  [[nodiscard]] std::string toString() const { return describe(); }

 protected:
  MatcherUntypedBase& operator=(const MatcherUntypedBase&) = default;
  MatcherUntypedBase& operator=(MatcherUntypedBase&&) = default;
};

/// The base of a matcher of T's: `bool match(const T&) const` and `std::string describe() const`.
template <class T>
class MatcherBase : public MatcherUntypedBase {
 public:
  [[nodiscard]] virtual bool match(const T& arg) const = 0;
};

/// Catch2 v3's base of a matcher whose `match` is a template.
class MatcherGenericBase : public MatcherUntypedBase {};

namespace Impl {
using Matchers::MatcherBase;
using Matchers::MatcherUntypedBase;
}  // namespace Impl

}  // namespace Matchers

using Matchers::Impl::MatcherBase;

namespace compat {

template <class M>
inline constexpr bool is_matcher = std::is_base_of_v<Matchers::MatcherUntypedBase, M>;

template <class L, class R>
class all_of : public Matchers::MatcherUntypedBase {
 public:
  all_of(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    return left_.match(value) && right_.match(value);
  }
  [[nodiscard]] std::string describe() const override {
    return "(" + left_.describe() + " and " + right_.describe() + ")";
  }

 private:
  L left_;
  R right_;
};

template <class L, class R>
class any_of : public Matchers::MatcherUntypedBase {
 public:
  any_of(L left, R right) : left_(std::move(left)), right_(std::move(right)) {}
  template <class T>
  bool match(const T& value) const {
    return left_.match(value) || right_.match(value);
  }
  [[nodiscard]] std::string describe() const override {
    return "(" + left_.describe() + " or " + right_.describe() + ")";
  }

 private:
  L left_;
  R right_;
};

template <class M>
class none_of : public Matchers::MatcherUntypedBase {
 public:
  explicit none_of(M inner) : inner_(std::move(inner)) {}
  template <class T>
  bool match(const T& value) const {
    return !inner_.match(value);
  }
  [[nodiscard]] std::string describe() const override { return "not " + inner_.describe(); }

 private:
  M inner_;
};

/// A Catch2 matcher as the harness's check_that takes one.
template <class M>
struct adapted {
  const M& inner;
  template <class T>
  bool matches(const T& value) const {
    return inner.match(value);
  }
  [[nodiscard]] std::string describe() const { return inner.describe(); }
};

template <class M>
adapted<M> adapt(const M& matcher) {
  static_assert(is_matcher<M>,
                "REQUIRE_THAT and CHECK_THAT take a Catch2 matcher (derived from "
                "Catch::Matchers::MatcherBase<T>); for a plain value write REQUIRE(a == b)");
  return {matcher};
}

}  // namespace compat

namespace Matchers {

template <class L, class R,
          std::enable_if_t<compat::is_matcher<L> && compat::is_matcher<R>, int> = 0>
compat::all_of<L, R> operator&&(const L& left, const R& right) {
  return {left, right};
}
template <class L, class R,
          std::enable_if_t<compat::is_matcher<L> && compat::is_matcher<R>, int> = 0>
compat::any_of<L, R> operator||(const L& left, const R& right) {
  return {left, right};
}
template <class M, std::enable_if_t<compat::is_matcher<M>, int> = 0>
compat::none_of<M> operator!(const M& matcher) {
  return compat::none_of<M>(matcher);
}

}  // namespace Matchers

// Catch2 v2 offers the matchers in namespace Catch too (`Catch::Contains`).
using namespace Matchers;

}  // namespace Catch

#define CATCH2_COMPAT_THAT_(function, macro, arg, ...)                              \
  static_cast<void>(::harness::function((arg), ::Catch::compat::adapt(__VA_ARGS__), \
                                        macro "(" #arg ", " #__VA_ARGS__ ")",       \
                                        ::harness::source_location::current()))
#define REQUIRE_THAT(arg, ...) CATCH2_COMPAT_THAT_(check_that, "REQUIRE_THAT", arg, __VA_ARGS__)
#define CHECK_THAT(arg, ...) CATCH2_COMPAT_THAT_(expect_that, "CHECK_THAT", arg, __VA_ARGS__)
