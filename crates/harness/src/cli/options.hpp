#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harness::impl {

enum class colour_mode : unsigned char { automatic, always, never };
enum class report_format : unsigned char { pretty, terse, json, junit };
enum class ignored_tests : unsigned char { skip, include, only };

/// Everything the command line says, as a plain record; the run plan interprets it together with
/// the environment.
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
  bool no_capture = false;
  std::optional<std::size_t> test_threads{};
  bool quiet = false;
  std::optional<report_format> format{};  // absent: terse under --quiet, else pretty
  colour_mode colour = colour_mode::automatic;
  bool show_output = false;
  bool unstable_options = false;  // -Z unstable-options

  // Gated options (accepted only with unstable_options, or where the program made them stable).
  bool force_run_in_process = false;
  bool isolate = false;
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

}  // namespace harness::impl
