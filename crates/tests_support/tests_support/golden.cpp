#include "tests_support/golden.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "harness/check.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"

namespace tests_support {

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

/// The first differing line of two texts, shown with both versions.
std::string difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected);
  std::istringstream a(actual);
  std::string expected_line;
  std::string actual_line;
  for (int line = 1;; ++line) {
    const bool more_expected = static_cast<bool>(std::getline(e, expected_line));
    const bool more_actual = static_cast<bool>(std::getline(a, actual_line));
    if (!more_expected && !more_actual) {
      return "    (the texts differ only in their final line end)\n";
    }
    if (!more_expected || !more_actual || expected_line != actual_line) {
      return "    first difference at line " + std::to_string(line) + "\n    expected: " +
             (more_expected ? harness::quoted(expected_line) : "(end of text)") +
             "\n    actual:   " + (more_actual ? harness::quoted(actual_line) : "(end of text)") +
             "\n";
    }
  }
}

bool blessing() {
  const char* bless = std::getenv("BLACKBOX_BLESS");
  return bless != nullptr && std::string(bless) == "1";
}

/// Compares one stream with its expected file (none named: it must be empty), or rewrites the
/// file when blessing; returns what is wrong.
std::string compare_stream(const std::string& stream, const std::string& actual,
                           const std::string& file, const std::string& expected_folder) {
  if (file.empty()) {
    if (actual.empty()) {
      return {};
    }
    return stream + " is not empty, and the case names no expected file for it\n" +
           difference("", actual);
  }
  const std::string path = expected_folder + "/" + file;
  if (blessing()) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
  }
  const auto expected = read_file(path);
  if (!expected) {
    return "no expected file " + path + "\n";
  }
  if (expected->empty()) {
    return path + " is empty: name no file for a stream that must be empty\n";
  }
  if (actual != *expected) {
    return stream + " differs from " + file + "\n" + difference(*expected, actual);
  }
  return {};
}

}  // namespace

void check_golden(const golden_case& c, const std::string& program_path,
                  const std::string& expected_folder) {
  environment variables = c.variables;
  std::filesystem::path scratch;
  if (!c.scratch_variable.empty()) {
    scratch = std::filesystem::temp_directory_path() /
              ("golden_" + c.label + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    variables[c.scratch_variable] = scratch.string();
  }
  const process_result result = run_process(program_path, {c.arguments, variables, {}});
  if (!scratch.empty()) {
    std::filesystem::remove_all(scratch);
  }
  std::string problems;
  if (result.exit_status != c.exit_status) {
    problems +=
        "exit status " +
        (result.exit_status ? std::to_string(*result.exit_status)
                            : "none (signal " + std::to_string(result.signal.value_or(0)) + ")") +
        ", expected " + std::to_string(c.exit_status) + "\n";
  }
  problems += compare_stream("standard output", normalise(result.standard_output),
                             c.standard_output_file, expected_folder);
  problems += compare_stream("standard error", normalise(result.standard_error),
                             c.standard_error_file, expected_folder);
  harness::check(problems.empty(), [&] { return c.program + ": " + problems; });
}

}  // namespace tests_support
