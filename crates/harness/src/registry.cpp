/*
 * Keeps the process-wide list of test descriptors and turns a table of rows into one descriptor
 * per row. Registration stores addresses only, and the first read after it sorts them by name. A
 * table gathers its rows with add_row, then register_rows builds and registers the descriptors;
 * while a test runs, current_row maps its descriptor's position back to the row.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/check.hpp"
#include "harness/declare.hpp"
#include "harness/run.hpp"
#include "harness/table.hpp"

namespace harness {

namespace {

// Filled by the declarations' static initialisers before main; sorted when first read after a
// registration.
struct registry_state {
  std::vector<const test_descriptor*> tests;
  bool sorted = true;
};

registry_state& registry() {
  // Constructed on first use, so static initialisers in other translation units can register in
  // whatever order they run.
  static registry_state state;
  return state;
}

}  // namespace

void impl::register_test(const test_descriptor& descriptor) noexcept {
  registry_state& state = registry();
  state.tests.push_back(&descriptor);
  state.sorted = false;
}

test_list registered_tests() {
  registry_state& state = registry();
  if (!state.sorted) {
    // Stable, so tests with equal names keep their registration order.
    std::stable_sort(
        state.tests.begin(), state.tests.end(),
        [](const test_descriptor* a, const test_descriptor* b) { return a->name < b->name; });
    state.sorted = true;
  }
  // Points into the vector's own storage, which a later registration can reallocate.
  return {state.tests.data(), state.tests.size()};
}

struct impl::table_registration::state {
  std::string table;
  std::string_view file;
  std::size_t line;
  std::size_t prefix_length;
  test_function function;
  test_kind kind;
  std::string_view tags;
  std::size_t spelled_length;
  // Names, rows and descriptors share one index.
  std::vector<std::string> names;
  std::vector<const void*> rows;
  // Made once all rows are known and never resized: the registry keeps their addresses.
  std::vector<test_descriptor> descriptors;
};

// The table's name is copied, but file and tags stay views, so their text must outlive this
// object.
impl::table_registration::table_registration(std::string_view table, std::string_view file,
                                             std::size_t line, std::size_t prefix_length,
                                             test_function function, test_kind kind,
                                             std::string_view tags, std::size_t spelled_length)
    : state_(new state{.table = std::string(table),
                       .file = file,
                       .line = line,
                       .prefix_length = prefix_length,
                       .function = function,
                       .kind = kind,
                       .tags = tags,
                       .spelled_length = spelled_length != 0 ? spelled_length : table.size(),
                       .names = {},
                       .rows = {},
                       .descriptors = {}}) {}

// The registry keeps the descriptors' addresses, so this object must outlive every use of its
// registered tests.
impl::table_registration::~table_registration() {
  delete state_;
}

void impl::table_registration::add_row(std::string_view label, const void* row) {
  state_->names.push_back(state_->table + "::" + std::string(label));
  state_->rows.push_back(row);
}

// Call once, after the last add_row: another call would append every name again and could move
// descriptors already registered.
void impl::table_registration::register_rows() noexcept {
  state_->descriptors.reserve(state_->names.size());
  for (const std::string& name : state_->names) {
    // The span is the table's name in its declaration, as for any test.
    test_descriptor descriptor =
        declare(state_->table, state_->file, state_->line, state_->prefix_length, 0,
                state_->function, {}, state_->kind);
    descriptor.name = name;
    // Replaces the end that declare derived: start column 5 with a spelled length of 8 ends at 13.
    descriptor.span.end_column = descriptor.span.start_column + state_->spelled_length;
    descriptor.tags = state_->tags;
    state_->descriptors.push_back(descriptor);
  }
  for (const test_descriptor& descriptor : state_->descriptors) {
    register_test(descriptor);
  }
}

const void* impl::table_registration::current_row() const {
  const test_descriptor* test = current_test();
  const auto& descriptors = state_->descriptors;
  // std::less orders even unrelated pointers, which the built-in comparison does not guarantee;
  // the running test may belong to another array.
  const std::less<const test_descriptor*> before;
  if (test == nullptr || descriptors.empty() || before(test, descriptors.data()) ||
      !before(test, descriptors.data() + descriptors.size())) {
    fail("a table test's body ran outside its own test");
  }
  // The third descriptor lies 2 past the first, so it yields rows[2].
  return state_->rows[static_cast<std::size_t>(test - descriptors.data())];
}

}  // namespace harness
