#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "harness/run.hpp"
#include "plan/environment.hpp"
#include "plan/run_plan.hpp"

namespace harness::impl {

/// What the plan needs to know about the machine and the moment; gathered by the caller, so that
/// making a plan is a pure function.
struct machine_facts {
  /// Processors the process may use; 0 when the system reports none.
  std::size_t processors = 0;
  bool standard_output_is_console = false;
  /// Colour sequences on standard output show as colours (or reach a file or pipe unchanged).
  bool colours_show = true;
  /// The seed of a run shuffled without one, e.g. the clock.
  std::uint64_t fresh_seed = 0;
};

/// Why no run can start.
struct plan_failure {
  enum class kind : unsigned char {
    /// Reported as "error: " + message on standard error.
    rejected_command_line,
    /// Reported as a failure of the main thread (an environment variable of the harness).
    invalid_setting,
  };
  kind what = kind::rejected_command_line;
  std::string message;
};

/// The plan of a run: `arguments` are the program's arguments, program path first (or none).
std::variant<run_plan, plan_failure> make_plan(const std::vector<std::string>& arguments,
                                               const environment& env, const run_settings& settings,
                                               const machine_facts& facts);

}  // namespace harness::impl
