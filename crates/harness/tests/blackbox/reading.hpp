#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Small readers that the black-box suites share.
namespace blackbox {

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

}  // namespace blackbox
