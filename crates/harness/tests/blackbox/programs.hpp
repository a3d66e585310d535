#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests_support/process.hpp"
#include "tests_support/text.hpp"

namespace blackbox {

/// The path of a program in the build's bin folder.
inline std::string program_path(const std::string& name) {
#if defined(_WIN32)
  return std::string(HARNESS_FIXTURE_DIR) + "/" + name + ".exe";
#else
  return std::string(HARNESS_FIXTURE_DIR) + "/" + name;
#endif
}

/// Runs a program of the bin folder to completion.
inline tests_support::process_result run(const std::string& program,
                                         std::vector<std::string> arguments,
                                         tests_support::environment variables = {}) {
  return tests_support::run_process(program_path(program),
                                    {std::move(arguments), std::move(variables), std::nullopt});
}

}  // namespace blackbox
