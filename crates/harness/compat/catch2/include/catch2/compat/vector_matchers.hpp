/*
 * Builds matchers that compare a std::vector with an expected one. One class serves all of them:
 * the functions at the end only choose a relation and copy the expected elements into the matcher,
 * and match() and describe() then switch on that relation. A new relation therefore needs a case
 * in both switches.
 */
#pragma once

// Catch2's vector matchers: Contains (every element of another vector), VectorContains, Equals and
// UnorderedEquals.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "catch2/compat/matcher_base.hpp"
#include "harness/print.hpp"

namespace Catch {
namespace compat {

enum class vector_relation : unsigned char { contains_element, contains_all, equals, unordered };

template <class T>
class vector_matcher : public Matchers::MatcherBase<std::vector<T>> {
 public:
  // With contains_element, `expected` must not be empty, since describe() reads its front().
  vector_matcher(vector_relation relation, std::vector<T> expected)
      : relation_(relation), expected_(std::move(expected)) {}

  // Each lookup searches the whole of arg, so repeats are not counted: {1, 2} contains all of {1,
  // 1}. An empty expected vector is contained in everything.
  [[nodiscard]] bool match(const std::vector<T>& arg) const override {
    const auto in_arg = [&](const T& wanted) {
      return std::find(arg.begin(), arg.end(), wanted) != arg.end();
    };
    switch (relation_) {
      case vector_relation::contains_element:
      case vector_relation::contains_all:
        return std::all_of(expected_.begin(), expected_.end(), in_arg);
      case vector_relation::equals:
        return arg == expected_;
      case vector_relation::unordered:
        // The size test must come first: this form of is_permutation takes no end for expected_
        // and would read past it if arg were longer. Repeats count here, so {1, 1, 2} does not
        // match {1, 2, 2}.
        return arg.size() == expected_.size() &&
               std::is_permutation(arg.begin(), arg.end(), expected_.begin());
    }
    return false;
  }

  [[nodiscard]] std::string describe() const override {
    switch (relation_) {
      case vector_relation::contains_element:
        return "a vector containing " + ::harness::printed(expected_.front());
      case vector_relation::contains_all:
        return "a vector containing every element of " + ::harness::printed(expected_);
      case vector_relation::equals:
        return "a vector equal to " + ::harness::printed(expected_);
      case vector_relation::unordered:
        break;
    }
    return "a vector with the elements of " + ::harness::printed(expected_) + " in any order";
  }

 private:
  vector_relation relation_;
  std::vector<T> expected_;
};

}  // namespace compat

namespace Matchers {

template <class T>
compat::vector_matcher<T> VectorContains(const T& element) {
  // Braces make a one-element vector; with parentheses an int 5 would mean five zeros.
  return {compat::vector_relation::contains_element, std::vector<T>{element}};
}
template <class T>
compat::vector_matcher<T> Contains(const std::vector<T>& elements) {
  return {compat::vector_relation::contains_all, elements};
}
template <class T>
compat::vector_matcher<T> Equals(const std::vector<T>& elements) {
  return {compat::vector_relation::equals, elements};
}
template <class T>
compat::vector_matcher<T> UnorderedEquals(const std::vector<T>& elements) {
  return {compat::vector_relation::unordered, elements};
}

}  // namespace Matchers
}  // namespace Catch
