#pragma once

#include "harness/language.hpp"

#include <string>
#include <type_traits>

#include "harness/source_location.hpp"

// Death checks: a callable that is to end the process, run in a child process that is this same
// program started again to run the calling test up to the check.
namespace harness {

namespace impl {

/// A callable without <functional>: a call through `invoke` with `object`.
struct death_callable {
  void (*invoke)(void* object) = nullptr;
  void* object = nullptr;
};

/// What a death check expects of its child: an exit with `status`, or (with `crash`) a crash.
struct death_expectation {
  bool crash = false;
  int status = 0;
};

/// Runs the calling test again in a child process up to this check, where `callable` runs; returns
/// what it wrote to standard error, or fails the test (fatally) when the child ended otherwise.
std::string run_death_check(death_callable callable, death_expectation expected,
                            source_location where);

template <class Callable>
death_callable erase_callable(Callable& callable) {
  return {[](void* object) { (*static_cast<Callable*>(object))(); },
          static_cast<void*>(__builtin_addressof(callable))};
}

}  // namespace impl

/// Passes when `callable`, run in a child process, ends the process with exit status `status`;
/// returns what it wrote to standard error. Otherwise the test fails here, as a failed `check`,
/// with what happened and that text. The child is this program started again: it runs the
/// calling test from its start, so everything the test did before the check happens again there.
template <class Callable, std::enable_if_t<std::is_invocable_v<Callable&>, int> = 0>
std::string check_exits(Callable&& callable, int status,
                        source_location where = source_location::current()) {
  return impl::run_death_check(impl::erase_callable(callable), {false, status}, where);
}

/// Passes when `callable`, run in a child process as `check_exits` runs it, dies by a signal (on
/// Windows by an exception code or abort()); returns what it wrote to standard error.
template <class Callable, std::enable_if_t<std::is_invocable_v<Callable&>, int> = 0>
std::string check_crashes(Callable&& callable, source_location where = source_location::current()) {
  return impl::run_death_check(impl::erase_callable(callable), {true, 0}, where);
}

}  // namespace harness
