#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harness::impl {

enum class color_mode : unsigned char { automatic, always, never };
enum class report_format : unsigned char { pretty, terse, json, junit };
enum class ignored_tests : unsigned char { skip, include, only };

/// Everything the command line says about a run, as a plain record.
struct options {
  std::vector<std::string> filters{};
  std::vector<std::string> skip{};
  bool exact = false;
  ignored_tests ignored = ignored_tests::skip;
  bool bench = false;
  bool test = false;  // with --bench: run the tests as well
  bool list = false;
  bool help = false;
  std::optional<std::string> logfile{};
  bool no_capture = false;  // from --no-capture / --nocapture only; the environment is separate
  std::optional<std::size_t> test_threads{};
  bool quiet = false;
  std::optional<report_format> format{};  // absent: terse under --quiet, else pretty
  color_mode color = color_mode::automatic;
  bool show_output = false;
  bool unstable_options = false;  // -Z unstable-options

  // Gated options (accepted only with unstable_options).
  bool force_run_in_process = false;
  bool exclude_should_fail = false;
  bool fail_fast = false;
  bool report_time = false;
  bool ensure_time = false;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed{};

  [[nodiscard]] report_format effective_format() const {
    return format.value_or(quiet ? report_format::terse : report_format::pretty);
  }
};

/// The harness's environment variables, read once at start.
struct environment {
  std::optional<std::string> bootstrap{};         // HARNESS_BOOTSTRAP: allows -Z
  std::optional<std::string> test_threads{};      // HARNESS_TEST_THREADS
  std::optional<std::string> nocapture{};         // HARNESS_NOCAPTURE
  std::optional<std::string> backtrace{};         // HARNESS_BACKTRACE
  std::optional<std::string> shuffle{};           // HARNESS_SHUFFLE (gated)
  std::optional<std::string> shuffle_seed{};      // HARNESS_SHUFFLE_SEED (gated)
  std::optional<std::string> time_unit{};         // HARNESS_TEST_TIME_UNIT
  std::optional<std::string> time_integration{};  // HARNESS_TEST_TIME_INTEGRATION
  std::optional<std::string> time_doctest{};      // HARNESS_TEST_TIME_DOCTEST
};

environment read_environment();

/// A rejected command line: the message that follows "error: ".
struct command_line_error {
  std::string message;
};

/// Parses the arguments after the program path.
std::variant<options, command_line_error> parse_command_line(const std::vector<std::string>& args,
                                                             const environment& env);

/// The usage text printed by --help; `program` is the program path, or "..." without one.
std::string usage_text(const std::string& program);

/// Why a decimal number was rejected, in the wording of the command-line messages.
enum class number_error : unsigned char { empty, invalid_digit, too_large };
std::string_view describe(number_error error);

/// A decimal unsigned number with an optional leading "+", fitting 64 bits.
std::variant<std::uint64_t, number_error> parse_decimal(std::string_view text);

}  // namespace harness::impl
