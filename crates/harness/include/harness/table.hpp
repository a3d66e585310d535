#pragma once

#include "harness/language.hpp"

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "harness/declare.hpp"
#include "harness/descriptor.hpp"
#include "harness/traits.hpp"

namespace harness {

namespace impl {

/// The descriptor of the test running on the calling thread (or of the test that started it),
/// nullptr on a thread that belongs to no test.
const test_descriptor* current_test() noexcept;

/// The tests of one table, one per row, registered at static initialisation. Their names
/// ("TABLE::LABEL") and descriptors live here, as long as the program.
class table_registration {
 public:
  /// `spelled_length`, when not 0, is the length of the table's name in the source (a display
  /// name's string literal, quotes included); `tags` go to every row's test.
  table_registration(std::string_view table, std::string_view file, std::size_t line,
                     std::size_t prefix_length, test_function function, test_kind kind,
                     std::string_view tags = {}, std::size_t spelled_length = 0);
  ~table_registration();
  table_registration(const table_registration&) = delete;
  table_registration& operator=(const table_registration&) = delete;

  void add_row(std::string_view label, const void* row);
  /// Registers one test per row added; call once, after the last row.
  void register_rows() noexcept;
  /// The row of the test running on the calling thread.
  [[nodiscard]] const void* current_row() const;

 private:
  struct state;
  state* state_;
};

template <class Rows>
using table_row_t = impl::remove_cvref_t<decltype(*std::begin(std::declval<Rows&>()))>;

template <class Row>
class table_tests {
  static_assert(std::is_convertible_v<decltype(std::declval<const Row&>().label), std::string_view>,
                "the rows of a HARNESS_TABLE_TEST need a `label` member convertible to "
                "std::string_view, which names the row's test");

 public:
  template <class Rows>
  table_tests(const Rows& rows, void (*body)(const Row&), std::string_view table,
              std::string_view file, std::size_t line, std::size_t prefix_length,
              test_function function, test_kind kind, std::string_view tags = {},
              std::size_t spelled_length = 0)
      : registration_(table, file, line, prefix_length, function, kind, tags, spelled_length),
        body_(body) {
    for (const Row& row : rows) {
      registration_.add_row(std::string_view(row.label), &row);
    }
    registration_.register_rows();
  }

  void run_current_row() const { body_(*static_cast<const Row*>(registration_.current_row())); }

 private:
  table_registration registration_;
  void (*body_)(const Row&);
};

template <auto* Table>
test_result run_table_row() {
  Table->run_current_row();
  return test_result::success();
}

}  // namespace impl

}  // namespace harness

/// Declares one test per row of `rows`, named `NAME::LABEL` after the row's `label` member; the
/// braces that follow are the body, which sees its row as `row`. Each row's test is selected,
/// listed, run and reported on its own, and a label used twice is rejected as a duplicate name.
/// `rows` is an array or container with static storage declared above in the same file:
///
///     struct parse_case { std::string_view label; std::string_view text; int value; };
///     constexpr parse_case parse_cases[] = {{"zero", "0", 0}, {"negative", "-12", -12}};
///     HARNESS_TABLE_TEST(parses, parse_cases) {
///       harness::check_eq(parse(row.text), row.value);
///     }
#define HARNESS_TABLE_TEST(name, rows)                                                       \
  static_assert(std::is_lvalue_reference_v<decltype((rows))>,                                \
                "HARNESS_TABLE_TEST needs rows that outlive the run: a static array or "     \
                "container, not a temporary");                                               \
  static void name(const ::harness::impl::table_row_t<decltype((rows))>& row);               \
  static constexpr auto harness_file_##name = ::harness::impl::native_source_path(__FILE__); \
  static const ::harness::impl::table_tests<::harness::impl::table_row_t<decltype((rows))>>  \
      harness_table_##name{rows,                                                             \
                           &name,                                                            \
                           #name,                                                            \
                           harness_file_##name.view(),                                       \
                           __LINE__,                                                         \
                           sizeof("HARNESS_TABLE_TEST(") - 1,                                \
                           &::harness::impl::run_table_row<&harness_table_##name>,           \
                           ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND};                 \
  static void name([[maybe_unused]] const ::harness::impl::table_row_t<decltype((rows))>& row)

#define HARNESS_IMPL_NAMED_TABLE_TEST(id, ...) HARNESS_IMPL_NAMED_TABLE_TEST_(id, __VA_ARGS__)
#define HARNESS_IMPL_NAMED_TABLE_TEST_(id, text, rows, ...)                                        \
  static_assert(std::is_lvalue_reference_v<decltype((rows))>,                                      \
                "HARNESS_TABLE_TEST_NAMED needs rows that outlive the run: a static array or "     \
                "container, not a temporary");                                                     \
  static void harness_named_table_body_##id(                                                       \
      const ::harness::impl::table_row_t<decltype((rows))>& row);                                  \
  static constexpr auto harness_file_##id = ::harness::impl::native_source_path(__FILE__);         \
  static const ::harness::impl::table_tests<::harness::impl::table_row_t<decltype((rows))>>        \
      harness_named_table_##id{rows,                                                               \
                               &harness_named_table_body_##id,                                     \
                               text,                                                               \
                               harness_file_##id.view(),                                           \
                               __LINE__,                                                           \
                               sizeof("HARNESS_TABLE_TEST_NAMED(") - 1,                            \
                               &::harness::impl::run_table_row<&harness_named_table_##id>,         \
                               ::harness::test_kind::HARNESS_DEFAULT_TEST_KIND,                    \
                               ::harness::impl::optional_tags(HARNESS_IMPL_FIRST(__VA_ARGS__, ~)), \
                               sizeof(#text) - 1};                                                 \
  static void harness_named_table_body_##id(                                                       \
      [[maybe_unused]] const ::harness::impl::table_row_t<decltype((rows))>& row)

/// HARNESS_TABLE_TEST by a display name (see HARNESS_TEST_NAMED), with optional tags that every
/// row's test carries; the rows' tests are named `TEXT::LABEL`:
/// `HARNESS_TABLE_TEST_NAMED("Parses numbers", parse_cases, "[parse]") {…}`.
#define HARNESS_TABLE_TEST_NAMED(...) HARNESS_IMPL_NAMED_TABLE_TEST(__COUNTER__, __VA_ARGS__, )
