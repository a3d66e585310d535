/*
 * Runs each case's program, normalises both output streams and compares them and the exit status
 * with files and a number kept for that case. Mismatches are gathered in one string, so a single
 * check after the loop reports all cases together. When blessing, a case's files are written
 * before they are read back, so the comparison takes the same path in both modes and the exit
 * status is still compared.
 */
#include "blackbox/golden.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "blackbox/normalise.hpp"
#include "blackbox/process.hpp"
#include "harness/check.hpp"

namespace blackbox {

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // No value means the file could not be opened, which the caller must tell apart from an empty
  // file.
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  return std::move(content).str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

/// The first differing line of two texts, shown with both versions.
std::string difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected);
  std::istringstream a(actual);
  std::string expected_line;
  std::string actual_line;
  for (int line = 1;; ++line) {
    // Both reads happen in every round, before any test, so the two streams stay on the same line
    // number.
    const bool more_expected = static_cast<bool>(std::getline(e, expected_line));
    const bool more_actual = static_cast<bool>(std::getline(a, actual_line));
    // Reached for "a\nb" against "a\nb\n": getline yields the same two lines for both, though the
    // strings differ.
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

}  // namespace

std::string program_path(const std::string& name) {
#if defined(_WIN32)
  return std::string(HARNESS_FIXTURE_DIR) + "/" + name + ".exe";
#else
  return std::string(HARNESS_FIXTURE_DIR) + "/" + name;
#endif
}

void check_golden_cases(const std::vector<golden_case>& cases) {
  const char* bless = std::getenv("BLACKBOX_BLESS");
  const bool blessing = bless != nullptr && std::string(bless) == "1";
  std::string problems;
  for (const golden_case& c : cases) {
    const process_result result =
        run_process(program_path(c.program), {c.arguments, c.environment, std::nullopt});
    const std::string base = std::string(HARNESS_EXPECTED_DIR) + "/" + c.name;
    const std::string actual_out = normalise(result.standard_output);
    const std::string actual_err = normalise(result.standard_error);
    if (blessing) {
      write_file(base + ".stdout", actual_out);
      // Empty standard error is stored as no file, so one left from an earlier blessing has to go.
      if (!actual_err.empty()) {
        write_file(base + ".stderr", actual_err);
      } else {
        std::remove((base + ".stderr").c_str());
      }
    }
    const auto expected_out = read_file(base + ".stdout");
    const std::string expected_err = read_file(base + ".stderr").value_or("");
    if (!expected_out) {
      problems += c.name + ": no expected file " + base + ".stdout\n";
      continue;
    }
    // A program ended by a signal has no exit status, and an empty optional is unequal to every
    // number, so it is reported here too.
    if (result.exit_status != c.exit_status) {
      problems +=
          c.name + ": exit status " +
          (result.exit_status ? std::to_string(*result.exit_status)
                              : "none (signal " + std::to_string(result.signal.value_or(0)) + ")") +
          ", expected " + std::to_string(c.exit_status) + "\n";
    }
    if (actual_out != *expected_out) {
      problems += c.name + ": standard output differs\n" + difference(*expected_out, actual_out);
    }
    if (actual_err != expected_err) {
      problems += c.name + ": standard error differs\n" + difference(expected_err, actual_err);
    }
  }
  harness::check(problems.empty(), "golden cases differ:\n" + problems);
}

}  // namespace blackbox
