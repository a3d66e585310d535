#pragma once

// The starting trees and calls that the fault-injection tests run.

#include <string_view>
#include <vector>

#include "probe_run.hpp"

namespace fault_suite {

/// write_log_line without rotation: into a directory that does not exist yet, and onto an
/// active file below max_bytes.
std::vector<scenario> plain_writes();

/// write_log_line that rotates first, with max_files 0, 1, 2 and 3 (that one with a gap).
std::vector<scenario> rotating_writes();

/// rotate_logs called directly: with archives up to the overflow one, and in a missing directory.
std::vector<scenario> direct_rotations();

/// The scenario of that name among all of the above; a test failure when there is none.
scenario scenario_named(std::string_view name);

}  // namespace fault_suite
