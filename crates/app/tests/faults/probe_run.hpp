#pragma once

// One call of the log writer in a child process (fault_probe), under the fault shim, strace or a
// file-size limit, and its comparison with the model.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"

namespace fault_suite {

namespace fs = std::filesystem;

enum class call_kind { write, rotate };

/// A starting tree and one call in it.
struct scenario {
  std::string_view name;
  tree before;
  std::string log_dir;  // relative to the root
  call_kind call;
  model_config config;  // rotate uses max_files only
  std::string line;
};

/// What the real call did, as the probe, the shim and the directory show it.
struct real_outcome {
  int exit_status = -1;
  bool reported = false;  // the probe printed its result
  bool ok = false;
  std::string kind;  // of the error
  std::optional<int> os_code;
  int leaked = -1;
  std::string leaked_text;
  std::string mirrored;
  std::string standard_error;
  std::vector<std::string> trace;  // the shim's, when it was loaded
  tree after;
};

/// Where a scenario runs: `root` is the fault directory, the rest sits beside it.
struct workspace {
  fs::path base;
  fs::path root;
};

/// A fresh workspace named `name` (and this process's id) in the suite's scratch tree.
workspace make_workspace(std::string_view name);

/// Removes a workspace whose checks passed; a failed one stays for inspection.
void remove_workspace(const workspace& space);

/// The shim's environment for `plan`.
std::vector<std::string> shim_environment(const workspace& space, const fault_plan& plan);

/// How the probe is started.
struct launch {
  std::vector<std::string> environment;          // e.g. shim_environment()
  std::vector<std::string> prefix;               // e.g. strace and its options
  std::optional<std::uint64_t> file_size_limit;  // RLIMIT_FSIZE
};

/// Lays out `s.before` afresh, makes the call in fault_probe and collects what it did.
real_outcome run_probe(const workspace& space, const scenario& s, const launch& how);

/// The model's view of the same call.
model_outcome run_model(const scenario& s, const fault_plan& plan);

/// The error kind that the log writer gives an errno value, from our own table ("" if unknown).
std::string_view expected_kind(int error);

/// Checks the real call against the model: result, error kind and code, mirrored text, leaked
/// descriptors, the tree and (when `compare_trace`) the shim's trace; and, independently of the
/// model, that nothing but closing followed the failed call whose error came back.
void check_against_model(const real_outcome& real, const model_outcome& model,
                         const fault_plan& plan, bool compare_trace, const std::string& context);

/// Whether the shim injected a fault in this run.
bool fault_reached(const real_outcome& real);

/// The faulted call of a trace ("" when none), for the summary.
std::string faulted_call(const std::vector<std::string>& trace);

/// "ok" or "kind code", for the summary.
std::string result_text(const real_outcome& real);

/// The errno value's symbolic name, for case names.
std::string errno_name(int error);

}  // namespace fault_suite
