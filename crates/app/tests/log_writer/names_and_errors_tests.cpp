// File names of the log directory and the error values of the log writer.

#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

using app::logging::archive_index;
using app::logging::io_result;
using app::logging::io_unexpected;

// One row of the table below. An empty index means that archive_index must reject the name.
struct index_case {
  std::string_view name;
  std::optional<std::size_t> index;
};

constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();

}  // namespace

// The accepted rows pin the range from 1 up to the largest std::size_t. The rejected ones cover a
// zero, a leading zero, a sign, trailing characters and another prefix.
HARNESS_TEST(archive_names_are_recognised_only_in_the_written_form) {
  const std::string largest_name = "brenvok.log." + std::to_string(largest);
  // One more digit makes the number ten times `largest`, which no std::size_t can hold. The parser
  // has to report no index here, not a wrapped one. The table keeps views of both strings, so they
  // must outlive it.
  const std::string beyond_largest = largest_name + "0";
  const index_case cases[] = {
      {"brenvok.log.1", 1},
      {"brenvok.log.10", 10},
      {"brenvok.log.1000000000", 1000000000},
      {largest_name, largest},
      {beyond_largest, std::nullopt},
      {"brenvok.log", std::nullopt},
      {"brenvok.log.", std::nullopt},
      {"brenvok.log.0", std::nullopt},
      {"brenvok.log.01", std::nullopt},
      {"brenvok.log.+1", std::nullopt},
      {"brenvok.log.-1", std::nullopt},
      {"brenvok.log.1a", std::nullopt},
      {"brenvok.log.1.bak", std::nullopt},
      {"brenvok.log.1 ", std::nullopt},
      {"xbrenvok.log.1", std::nullopt},
      {"other.log.1", std::nullopt},
  };
  for (const index_case& c : cases) {
    const auto parsed = archive_index(fs::path(std::string(c.name)));
    harness::expect_eq(parsed, c.index, "archive_index(" + harness::quoted(c.name) + ")");
  }
  // The round trip: the name built for 42 must parse back to 42, and the same must hold at both
  // ends of the range.
  for (const std::size_t index : {std::size_t{1}, std::size_t{42}, largest}) {
    harness::expect_eq(archive_index(archive(index)), index, "archive_index of " + archive(index));
  }
}

HARNESS_TEST(io_errors_render_where_they_happened_and_what_went_wrong) {
  // Written with "/" only, so that the expected texts hold on every platform.
  const fs::path log = "/tmp/x/brenvok.log";
  const fs::path first = "/tmp/x/brenvok.log.1";
  // Two paths, so that the table shows how describe separates a source from a destination and how
  // debug_form lists them in order.
  const io_error renamed{
      io_error_kind::permission_denied, 13, "Permission denied", "rename", {log, first}};
  const io_error written{
      io_error_kind::storage_full, 28, "No space left on device", "write", {log}};
  // Neither an OS code nor a path: describe must then leave out the "os error" part and go
  // straight from the operation to the message.
  const io_error refused{io_error_kind::invalid_input, std::nullopt, "too many", "rotate_logs", {}};
  // The quotes and the newline in the message tell the two renderings apart: describe passes them
  // through raw, debug_form escapes them.
  const io_error bare{io_error_kind::invalid_data, std::nullopt, "bad \"bytes\"\n", "", {}};
  const std::string log_text = log.string();
  const std::string first_text = first.string();
  struct rendering_case {
    std::string actual;
    std::string expected;
  };
  const rendering_case cases[] = {
      {describe(renamed), "rename " + log_text + " \xE2\x86\x92 " + first_text +
                              ": Permission denied (kind: permission_denied, os error 13)"},
      {describe(written),
       "write " + log_text + ": No space left on device (kind: storage_full, os error 28)"},
      {describe(refused), "rotate_logs: too many (kind: invalid_input)"},
      {describe(bare), "bad \"bytes\"\n (kind: invalid_data)"},
      {debug_form(renamed),
       "io_error { kind: permission_denied, os_code: 13, message: "
       "\"Permission denied\", operation: \"rename\", paths: [\"" +
           log_text + "\", \"" + first_text + "\"] }"},
      {debug_form(written),
       "io_error { kind: storage_full, os_code: 28, message: \"No space "
       "left on device\", operation: \"write\", paths: [\"" +
           log_text + "\"] }"},
      {debug_form(bare),
       R"(io_error { kind: invalid_data, os_code: none, message: "bad \"bytes\"\n", )"
       R"(operation: "", paths: [] })"},
  };
  for (const rendering_case& c : cases) {
    harness::expect_eq(c.actual, c.expected);
  }
}

// Equal means the same failure of the same step on the same paths; every field counts.
HARNESS_TEST(io_errors_are_equal_only_when_every_field_is) {
  // The rows below repeat this value with one field changed, so a comparison that skips a field
  // finds its row equal and fails there.
  const io_error base{
      io_error_kind::permission_denied, 13, "Permission denied", "rename", {"a", "b"}};
  harness::check(base == io_error(base), "an error equals its copy");
  struct difference {
    std::string_view field;
    io_error other;
  };
  // "path count" drops the last path, leaving a prefix of the base's list. A comparison that
  // stopped at the shorter list would miss it.
  const difference differences[] = {
      {"kind", {io_error_kind::other, 13, "Permission denied", "rename", {"a", "b"}}},
      {"os_code", {io_error_kind::permission_denied, 1, "Permission denied", "rename", {"a", "b"}}},
      {"message", {io_error_kind::permission_denied, 13, "denied", "rename", {"a", "b"}}},
      {"operation",
       {io_error_kind::permission_denied, 13, "Permission denied", "remove", {"a", "b"}}},
      {"paths", {io_error_kind::permission_denied, 13, "Permission denied", "rename", {"a", "c"}}},
      {"path count", {io_error_kind::permission_denied, 13, "Permission denied", "rename", {"a"}}},
  };
  for (const difference& d : differences) {
    harness::expect_ne(base, d.other, "errors that differ in " + std::string(d.field));
  }
}

HARNESS_TEST(io_result_behaves_like_expected) {
  io_result<std::string> success = std::string("value");
  harness::check(success.has_value() && static_cast<bool>(success), "a value is a success");
  harness::check(*success == "value" && success->size() == 5 && success.value() == "value",
                 "*, -> and value() reach the value");

  const io_error missing{
      io_error_kind::not_found, 2, "No such file or directory", "open", {"/nowhere/brenvok.log"}};
  const io_result<std::string> failure = io_unexpected(missing);
  harness::check(!failure.has_value() && !failure, "an error is no success");
  harness::check(failure.error() == missing, "error() reaches the error");
  harness::check(failure.value_or("fallback") == "fallback", "value_or falls back on an error");

  // A default-constructed io_result<void> is a success, as it has no value to supply.
  const io_result<void> done;
  const io_result<void> failed = io_unexpected(missing);
  harness::check(done.has_value() && !failed.has_value() && failed.error() == missing,
                 "io_result<void> tells success from an error");
  // On a success this must return quietly; the throwing side follows.
  done.value();

  // value() on an error throws our own exception, which carries the error and names it.
  using app::logging::bad_io_result_access;
  // check_throws hands back the exception it caught, so the same checks run on one from
  // io_result<std::string> and one from io_result<void>.
  for (const bad_io_result_access& thrown :
       {harness::check_throws<bad_io_result_access>([&] { (void)failure.value(); }),
        harness::check_throws<bad_io_result_access>([&] { failed.value(); })}) {
    harness::check_eq(std::string_view(thrown.what()),
                      "io_result::value() called on an error: " + describe(missing));
    harness::check_eq(thrown.error(), missing, "the error it carries");
  }
  // Code that catches std::exception therefore also catches this one.
  harness::check(std::is_base_of_v<std::exception, app::logging::bad_io_result_access>,
                 "bad_io_result_access is a std::exception");
}

namespace {

/// Steps written with the propagation macros: each adds its name to `trail` and returns an error
/// when it is `failing`.
io_result<int> step(std::vector<std::string>& trail, std::string name, std::string_view failing) {
  // Recorded before the failure check, so the failing step is itself part of the trail.
  trail.push_back(name);
  if (name == failing) {
    // The step's name becomes the error's operation, by which the test later recognises where the
    // error came from.
    return io_unexpected(io_error{io_error_kind::other, std::nullopt, "failed", name, {}});
  }
  // The name's length serves as the value: 5 for "first", 6 for "second".
  return static_cast<int>(name.size());
}

// Covers the macros with a new variable, an existing result and a temporary. With no failure it
// returns 5 + 6 = 11; the third step's value is dropped.
io_result<int> three_steps(std::vector<std::string>& trail, std::string_view failing) {
  BRENVOK_ASSIGN_OR_RETURN(const int first, step(trail, "first", failing));
  const io_result<int> second = step(trail, "second", failing);
  BRENVOK_RETURN_IF_ERROR(second);  // an existing result is left as it was
  BRENVOK_RETURN_IF_ERROR(step(trail, "third", failing));
  // Dereferencing `second` is valid here because an error in it has already returned from the
  // function.
  return first + *second;
}

}  // namespace

HARNESS_TEST(propagation_macros_stop_at_the_first_error_and_pass_it_on) {
  // An empty value means that the call must fail, with `failing` as the error's operation.
  struct propagation_case {
    std::string_view failing;
    std::vector<std::string> trail;
    std::optional<int> value;
  };
  // Failing at "second" leaves "first" and "second" in the trail: the early return keeps "third"
  // from running.
  const propagation_case cases[] = {
      {"", {"first", "second", "third"}, 11},
      {"first", {"first"}, std::nullopt},
      {"second", {"first", "second"}, std::nullopt},
      {"third", {"first", "second", "third"}, std::nullopt},
  };
  for (const propagation_case& c : cases) {
    std::vector<std::string> trail;
    const io_result<int> result = three_steps(trail, c.failing);
    const harness::context here("failing at " + harness::quoted(c.failing));
    harness::expect_eq(trail, c.trail, "the steps that ran");
    if (c.value) {
      // Turned into an optional first, so that an unexpected error shows up as a mismatch and is
      // never dereferenced.
      harness::expect_eq(result.has_value() ? std::optional<int>(*result) : std::nullopt, c.value);
    } else {
      harness::check(!result.has_value(), "the call fails");
      // The operation set inside step must come out of three_steps unchanged.
      harness::expect_eq(result.error().operation, c.failing, "the step it fails at");
    }
  }
}

}  // namespace log_writer_suite
