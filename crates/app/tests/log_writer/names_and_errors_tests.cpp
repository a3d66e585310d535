// File names of the log directory and the error values of the log writer.

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

using app::logging::archive_index;
using app::logging::io_result;
using app::logging::io_unexpected;

struct index_case {
  std::string_view name;
  std::optional<std::size_t> index;
};

constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();

}  // namespace

HARNESS_TEST(archive_names_are_recognised_only_in_the_written_form) {
  const std::string largest_name = "brenvok.log." + std::to_string(largest);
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
    harness::check(parsed == c.index, [&] {
      return "archive_index(" + harness::quoted(c.name) + ") gave " +
             (parsed ? std::to_string(*parsed) : std::string("nothing"));
    });
  }
  for (const std::size_t index : {std::size_t{1}, std::size_t{42}, largest}) {
    harness::check(archive_index(archive(index)) == index,
                   [&] { return "archive_name and archive_index disagree on " + archive(index); });
  }
}

HARNESS_TEST(io_errors_render_kind_code_and_message) {
  const io_error with_code{io_error_kind::storage_full, 28, "No space left on device"};
  const io_error without_code{io_error_kind::invalid_data, std::nullopt, "bad \"bytes\"\n"};
  struct rendering_case {
    std::string actual;
    std::string_view expected;
  };
  const rendering_case cases[] = {
      {describe(with_code), "No space left on device (kind: storage_full, os error 28)"},
      {describe(without_code), "bad \"bytes\"\n (kind: invalid_data)"},
      {debug_form(with_code),
       R"(io_error { kind: storage_full, os_code: 28, message: "No space left on device" })"},
      {debug_form(without_code),
       R"(io_error { kind: invalid_data, os_code: none, message: "bad \"bytes\"\n" })"},
  };
  for (const rendering_case& c : cases) {
    harness::check(c.actual == c.expected, [&] {
      return "rendered " + harness::quoted(c.actual) + ", expected " + harness::quoted(c.expected);
    });
  }
}

HARNESS_TEST(io_result_behaves_like_expected) {
  io_result<std::string> success = std::string("value");
  harness::check(success.has_value() && static_cast<bool>(success), "a value is a success");
  harness::check(*success == "value" && success->size() == 5 && success.value() == "value",
                 "*, -> and value() reach the value");

  const io_result<std::string> failure =
      io_unexpected(io_error{io_error_kind::not_found, 2, "No such file or directory"});
  harness::check(!failure.has_value() && !failure, "an error is no success");
  harness::check(failure.error().os_code == 2, "error() reaches the error");
  harness::check(failure.value_or("fallback") == "fallback", "value_or falls back on an error");
  bool threw = false;
  try {
    static_cast<void>(failure.value());
  } catch (const std::logic_error& error) {
    threw = std::string_view(error.what()).find("No such file or directory") != std::string::npos;
  }
  harness::check(threw, "value() on an error throws, naming the error");

  const io_result<void> done;
  const io_result<void> failed = io_unexpected(io_error{io_error_kind::other, std::nullopt, "x"});
  harness::check(done.has_value() && !failed.has_value() && failed.error().message == "x",
                 "io_result<void> tells success from an error");
}

}  // namespace log_writer_suite
