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

/// Arguments and variables that many runs of the fixtures share.
inline const std::string one = "--test-threads=1";
inline const std::string z = "-Zunstable-options";
inline const tests_support::environment development = {{"HARNESS_BOOTSTRAP", "1"}};
/// fixture_isolation runs its tests in isolation unless told to keep the harness's default.
inline const tests_support::environment in_process_default = {{"FIXTURE_IN_PROCESS_DEFAULT", "1"}};

#if defined(_WIN32)
/// Windows names the cause of a crash differently (exception codes, abort's exit status).
inline const std::string platform = "_windows";
/// A time limit of a test, in seconds: under Wine a process takes the better part of a second to
/// start.
inline const std::string timeout_seconds = "5";
#else
inline const std::string platform;
inline const std::string timeout_seconds = "1";
#endif

/// Runs a program of the bin folder to completion.
inline tests_support::process_result run(const std::string& program,
                                         std::vector<std::string> arguments,
                                         tests_support::environment variables = {}) {
  return tests_support::run_process(program_path(program),
                                    {std::move(arguments), std::move(variables), std::nullopt});
}

}  // namespace blackbox
