#pragma once

// Tests whose names GoogleTest builds at run time (TEST_P rows, typed tests' types) registered with
// the harness during static initialisation, each under a descriptor of its own kept here.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "harness/declare.hpp"
#include "harness/descriptor.hpp"
#include "harness/table.hpp"

namespace testing::internal {

/// What a registered test runs: its fixture test (built, run and destroyed by the harness's
/// fixture runner) after the parameter it sees is set.
struct registered_case {
  ::harness::test_function run = nullptr;
  std::function<const void*()> parameter{};
};

struct case_registry {
  std::deque<std::string> texts;
  std::deque<::harness::test_descriptor> descriptors;
  std::map<const ::harness::test_descriptor*, registered_case> cases;
};

inline case_registry& cases() {
  static case_registry registry;
  return registry;
}

/// The parameter of the TEST_P running on this thread, set before its fixture is built.
inline const void*& current_parameter() {
  thread_local const void* parameter = nullptr;
  return parameter;
}

inline ::harness::test_result run_registered_case() {
  const auto found = cases().cases.find(::harness::impl::current_test());
  // Only tests registered here run this function, so the lookup always finds its own.
  const registered_case& entry = found->second;
  current_parameter() = entry.parameter ? entry.parameter() : nullptr;
  return entry.run();
}

inline void register_case(std::string name, const char* file, int line, ::harness::test_kind kind,
                          registered_case entry) {
  case_registry& registry = cases();
  const std::string_view text = registry.texts.emplace_back(std::move(name));
  std::string& path = registry.texts.emplace_back(file);
#if defined(_WIN32)
  // As the harness's own declarations spell a source path on Windows.
  for (char& c : path) {
    c = c == '/' ? '\\' : c;
  }
#endif
  const auto at = static_cast<std::size_t>(line);
  ::harness::test_descriptor made{};
  made.name = text;
  made.source_file = path;
  made.span = {at, 1, at, 1};
  made.kind = kind;
  made.function = &run_registered_case;
  const ::harness::test_descriptor& descriptor = registry.descriptors.emplace_back(made);
  registry.cases.emplace(&descriptor, std::move(entry));
  ::harness::impl::register_test(descriptor);
}

}  // namespace testing::internal
