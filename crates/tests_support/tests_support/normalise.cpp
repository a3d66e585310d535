#include "tests_support/normalise.hpp"

#include <regex>

namespace tests_support {

namespace {

// Windows builds write source paths with backslashes; the expected files use one spelling.
std::string with_forward_slashes_in_paths(const std::string& text) {
  static const std::regex backslash_path(R"(crates\\[A-Za-z0-9_\\]+\.(cpp|hpp))");
  std::string out;
  std::sregex_iterator end;
  std::size_t copied = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), backslash_path); it != end; ++it) {
    out.append(text, copied, static_cast<std::size_t>(it->position()) - copied);
    std::string path = it->str();
    for (char& c : path) {
      if (c == '\\') {
        c = '/';
      }
    }
    out += path;
    copied = static_cast<std::size_t>(it->position() + it->length());
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::string normalise(std::string text) {
  static const std::regex summary_time(R"(finished in \d+\.\d\ds)");
  static const std::regex test_time(R"(<\d+\.\d\d\ds>)");
  static const std::regex thread_id(R"(' \(\d+\) (failed at|crashed))");
  // Compilers disagree on the column of a call; the file and line are what a reader needs.
  static const std::regex location_column(R"((failed at [^\n]+:\d+):\d+:\n)");
  // Failures raised inside the harness itself move with every edit of its sources.
  static const std::regex harness_source_line(R"(crates/harness/src/([^:\n]+):\d+:<COL>:)");
  text = with_forward_slashes_in_paths(text);
  text = std::regex_replace(text, summary_time, "finished in <TIME>s");
  text = std::regex_replace(text, test_time, "<TIME>");
  text = std::regex_replace(text, thread_id, "' (<TID>) $1");
  text = std::regex_replace(text, location_column, "$1:<COL>:\n");
  return std::regex_replace(text, harness_source_line, "crates/harness/src/$1:<LINE>:<COL>:");
}

}  // namespace tests_support
