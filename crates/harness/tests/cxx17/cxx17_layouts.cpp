// Prints the size, alignment and member offsets of every type that crosses between a test and the
// library. Built as C++17 and as C++20 (cxx17/CMakeLists.txt), it must print the same: the library
// is compiled as C++20, and a test compiled as C++17 hands it these objects.
#include <cstddef>
#include <cstdio>
#include <typeinfo>

#include "harness/death.hpp"
#include "harness/harness.hpp"
#include "harness/matchers.hpp"
#include "harness/test_dir.hpp"

namespace {

// sizeof counts tail padding, so a member that grows into padding leaves this line unchanged. That
// is why some types also have their members printed.
template <class T>
void type(const char* name) {
  std::printf("%s: size %zu, align %zu\n", name, sizeof(T), alignof(T));
}

// The offset comes from the addresses of a live object, which also works for types that are not
// standard-layout, where offsetof is only conditionally supported. `part` must be a member of
// `object` itself: a reference to a copy would give a meaningless distance. M is deduced from the
// member, so its size is the declared type's.
template <class T, class M>
void member(const char* name, const T& object, const M& part) {
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&part) -
                                               reinterpret_cast<const char*>(&object));
  std::printf("  %s at %zu, size %zu\n", name, offset, sizeof(M));
}

}  // namespace

// Nothing printed depends on the run: no addresses, no values, and a fixed order. The outputs of
// two builds can therefore be compared line by line, and a type added here shows up in both.
int main() {
  namespace impl = harness::impl;
  type<harness::source_location>("source_location");
  // The braces give the const object an initializer. Its values do not matter, since only the
  // addresses of its members are used.
  const harness::source_location where{};
  member("file", where, where.file);
  member("line", where, where.line);
  member("column", where, where.column);

  type<harness::test_descriptor>("test_descriptor");
  const harness::test_descriptor d{};
  member("name", d, d.name);
  member("ignore", d, d.ignore);
  member("ignore_message", d, d.ignore_message);
  member("source_file", d, d.source_file);
  member("span", d, d.span);
  member("should_fail", d, d.should_fail);
  member("compile_fail", d, d.compile_fail);
  member("no_run", d, d.no_run);
  member("kind", d, d.kind);
  member("function", d, d.function);
  member("tags", d, d.tags);
  type<harness::should_fail>("should_fail");
  type<harness::source_span>("source_span");
  type<harness::test_result>("test_result");
  type<harness::test_list>("test_list");

  type<harness::run_settings>("run_settings");
  const harness::run_settings s{};
  member("long_running_warning_after", s, s.long_running_warning_after);
  member("gated_options_stable", s, s.gated_options_stable);
  member("isolate_tests", s, s.isolate_tests);
  member("reuse_threads", s, s.reuse_threads);

  type<impl::comparison_text>("comparison_text");
  type<impl::relation>("relation");
  type<impl::near_case>("near_case");
  // `kind` and `single_precision` are printed along with the operands, so a shift anywhere between
  // them shows even when the total size stays the same.
  const impl::near_case n{};
  member("kind", n, n.kind);
  member("left", n, n.left);
  member("right", n, n.right);
  member("tolerance", n, n.tolerance);
  member("single_precision", n, n.single_precision);
  type<impl::exception_check>("exception_check");
  type<impl::death_callable>("death_callable");
  type<impl::death_expectation>("death_expectation");
  type<impl::context_frame>("context_frame");
  type<harness::context>("context");
  type<impl::section_guard>("section_guard");
  type<impl::table_registration>("table_registration");
  type<impl::typed_row>("typed_row");
  type<impl::helper_ticket>("helper_ticket");
  type<impl::helper_ticket::adopted>("helper_ticket::adopted");
  return 0;
}
