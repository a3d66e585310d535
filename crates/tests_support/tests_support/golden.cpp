/*
 * Runs a program and compares its normalised output streams, exit status and, if asked, the files
 * it left behind with committed expectations. check_golden drives it: it prepares a scratch
 * folder, runs the program, replaces the parts of the text that vary, and passes each stream to
 * compare_stream, which returns a description of the problem or an empty string. Those
 * descriptions are joined, so one failure reports all the differences of a run. When blessing,
 * compare_stream writes the expected file first and then goes through the same comparison.
 */
#include "tests_support/golden.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "harness/check.hpp"
#include "tests_support/normalise.hpp"
#include "tests_support/process.hpp"

namespace tests_support {

namespace {

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives nullopt,
// which compare_stream reports differently from an empty one.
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
    // Both texts ran out without a differing line. As getline drops the line end, "a\n" and "a"
    // arrive here although the strings differ.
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
  // Exactly "1" turns blessing on; "0", "true" or an empty value leave the files alone.
  return bless != nullptr && std::string(bless) == "1";
}

/// Compares one stream with its expected file (none named: it must be empty), or rewrites the
/// file when blessing; returns what is wrong.
std::string compare_stream(const std::string& stream, const std::string& actual,
                           const std::string& file, const std::string& expected_folder) {
  // A stream without a named file is never blessed: unexpected output there stays a failure until
  // the case names a file.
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
  // Read back even after blessing, so a file that could not be written, or that was blessed with
  // empty output, is still reported.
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

/// The names of the scratch variables: one, or several separated by spaces.
std::vector<std::string> variable_names(const std::string& names) {
  std::vector<std::string> result;
  std::istringstream in(names);
  // Extraction skips runs of whitespace, so "TMPDIR TMP TEMP" gives three names and an empty
  // string gives none.
  for (std::string name; in >> name;) {
    result.push_back(name);
  }
  return result;
}

std::string utf8_text(const std::filesystem::path& path) {
  // u8string gives UTF-8 on every platform, whereas string() on Windows would use the native
  // narrow encoding. Its char8_t units are copied one by one into a plain string.
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

/// The scratch folder's path, whatever separator follows it, as "<SCRATCH>/", and the unique part
/// of a name there as "<UNIQUE>".
std::string without_scratch_path(std::string text, const std::filesystem::path& scratch) {
  const std::string path = utf8_text(scratch);
  static const std::regex unique_below_scratch(R"(<SCRATCH>[/\\]([A-Za-z0-9_.-]*?)-[0-9a-f]{16})");
  // With the scratch folder /tmp/golden_x_7, "/tmp/golden_x_7/run-0123456789abcdef/log" first
  // becomes "<SCRATCH>/run-0123456789abcdef/log" and then, through the regex below,
  // "<SCRATCH>/run-<UNIQUE>/log". The order matters, since the regex looks for the "<SCRATCH>"
  // marker.
  for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
    text.replace(at, path.size(), "<SCRATCH>");
  }
  return std::regex_replace(text, unique_below_scratch, "<SCRATCH>/$1-<UNIQUE>");
}

/// What `folder` holds, a line per entry with '/' as the separator, sorted.
std::string listing_of(const std::filesystem::path& folder) {
  // Names made unique for each run (a test's own directory) end in a 16-digit hex part.
  static const std::regex unique_part(R"(-[0-9a-f]{16}(?=[./]|$))");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = entry.path().lexically_relative(folder).generic_string();
    if (entry.is_directory()) {
      name += '/';
    }
    // The lookahead leaves what follows the hex part in place: "run-0123456789abcdef.txt" becomes
    // "run-<UNIQUE>.txt".
    entries.push_back(std::regex_replace(name, unique_part, "-<UNIQUE>"));
  }
  // Directory iteration has no fixed order. Sorting after the replacement keeps the random hex
  // digits from deciding the order, and puts "a/" before "a/b".
  std::sort(entries.begin(), entries.end());
  std::string listing;
  for (const std::string& entry : entries) {
    listing += entry + '\n';
  }
  // compare_stream refuses an empty expected file, so an empty folder needs a text of its own.
  return listing.empty() ? "(empty)\n" : listing;
}

}  // namespace

void check_golden(const golden_case& c, const std::string& program_path,
                  const std::string& expected_folder) {
  environment variables = c.variables;
  std::filesystem::path scratch;
  // Without a scratch variable the path stays empty, which the test after the run uses to skip the
  // scratch steps.
  if (!c.scratch_variable.empty()) {
    // The random number keeps runs of the same case apart when they overlap; remove_all then
    // clears any leftover of that name, so the program starts with an empty folder.
    scratch = std::filesystem::temp_directory_path() /
              ("golden_" + c.label + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    for (const std::string& name : variable_names(c.scratch_variable)) {
      variables[name] = scratch.string();
    }
  }
  const process_result result = run_process(program_path, {c.arguments, variables, {}});
  std::string standard_output = normalise(result.standard_output);
  std::string standard_error = normalise(result.standard_error);
  std::string problems;
  if (!scratch.empty()) {
    standard_output = without_scratch_path(std::move(standard_output), scratch);
    standard_error = without_scratch_path(std::move(standard_error), scratch);
    // The listing has to be taken before the folder is removed below.
    if (!c.scratch_listing_file.empty()) {
      problems += compare_stream("what the run left in the scratch folder", listing_of(scratch),
                                 c.scratch_listing_file, expected_folder);
    }
    std::filesystem::remove_all(scratch);
  }
  // A run ended by a signal has no exit status, and nullopt differs from every int, so it is
  // reported whatever status the case expects.
  if (result.exit_status != c.exit_status) {
    problems +=
        "exit status " +
        (result.exit_status ? std::to_string(*result.exit_status)
                            : "none (signal " + std::to_string(result.signal.value_or(0)) + ")") +
        ", expected " + std::to_string(c.exit_status) + "\n";
  }
  problems +=
      compare_stream("standard output", standard_output, c.standard_output_file, expected_folder);
  problems +=
      compare_stream("standard error", standard_error, c.standard_error_file, expected_folder);
  // The check comes after the scratch folder is gone, so a failed comparison does not leave it
  // behind.
  harness::check(problems.empty(), [&] { return c.program + ": " + problems; });
}

}  // namespace tests_support
