#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Small text helpers that the suites of both crates share.
namespace tests_support {

using environment = std::map<std::string, std::string>;

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The lines of a text in ascending order: reports of parallel runs agree with serial ones line for
/// line, not in order.
inline std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

/// `base` with the variables of `more` added; those of `more` win.
inline environment with(environment base, const environment& more) {
  for (const auto& [name, value] : more) {
    base[name] = value;
  }
  return base;
}

}  // namespace tests_support
