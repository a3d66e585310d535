#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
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

/// The plan of a run: `arguments` are the program's arguments, program path first (or none). No
/// run can start after an error: a rejected command line is `plain`, a malformed variable of the
/// harness `main_thread`.
result<run_plan> make_plan(const std::vector<std::string>& arguments, const environment& env,
                           const run_settings& settings, const machine_facts& facts);

}  // namespace harness::impl
