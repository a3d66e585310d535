#pragma once

// The one way the support code starts a program on POSIX, shared by run_process and start_child.

#include <spawn.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tests_support::posix {

/// Throws std::runtime_error naming `what` when `result` (an error number) is not 0.
void check_call(int result, const char* what);

/// Starts `program` with `arguments` (argv[0] is `program`), the file actions `actions` and this
/// process's environment less every variable that `leaks_into_children`, changed by `environment`.
/// Throws std::runtime_error when it cannot start.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const posix_spawn_file_actions_t& actions,
            const std::map<std::string, std::string>& environment);

}  // namespace tests_support::posix
