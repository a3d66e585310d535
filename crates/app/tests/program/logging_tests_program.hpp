#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests_support/process.hpp"
#include "tests_support/text.hpp"

namespace program {

/// Runs logging_tests to completion with these arguments and variables.
inline tests_support::process_result run_logging_tests(std::vector<std::string> arguments,
                                                       tests_support::environment variables = {}) {
  return tests_support::run_process(LOGGING_TESTS_PROGRAM,
                                    {std::move(arguments), std::move(variables), std::nullopt});
}

}  // namespace program
