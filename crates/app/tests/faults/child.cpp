/*
 * Runs one program to its end and hands back its exit status and everything it printed. The
 * environment is this process's own, filtered and then extended by the request. Output goes to
 * files rather than pipes, so the parent can simply wait first and read afterwards, with no full
 * pipe to stall the child.
 */
#include "child.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "harness/harness.hpp"

extern char** environ;

namespace fault_suite {

namespace {

// An entry without '=' is its own name: find gives npos and substr keeps the whole text.
std::string_view name_of(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

/// Whether an entry of this process's environment goes to the child: not the shim's, and not one
/// that the request sets itself.
bool inherited(std::string_view entry, const std::vector<std::string>& overrides) {
  if (entry.rfind("LD_PRELOAD=", 0) == 0 || entry.rfind("FAULT_", 0) == 0) {
    return false;
  }
  // Whole names are compared, so an override PATH=/x drops PATH=/bin but keeps PATHS=1.
  return std::none_of(overrides.begin(), overrides.end(),
                      [&](const std::string& own) { return name_of(own) == name_of(entry); });
}

// The result borrows the strings' buffers, so `texts` must outlive it and stay unmodified. The
// closing null is how exec finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

}  // namespace

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

child_result run_child(const child_request& request) {
  std::vector<std::string> argv_texts = request.argv;
  std::vector<std::string> env_texts;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (inherited(*entry, request.environment)) {
      env_texts.emplace_back(*entry);
    }
  }
  // Added unfiltered, so the request's own LD_PRELOAD and FAULT_* entries do reach the child.
  env_texts.insert(env_texts.end(), request.environment.begin(), request.environment.end());
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(env_texts);
  const std::string out_path = request.standard_output.string();
  const std::string err_path = request.standard_error.string();

  // posix_spawn rather than fork: copying the page tables of a sanitized driver costs more than
  // the probe's whole run.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  // argv.front() is used as the path, without a PATH search, so argv must not be empty. The error
  // comes back as the return value, not in errno.
  const int spawned =
      ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    harness::fail("cannot start " + request.argv.front() + ": " + std::strerror(spawned));
  }
  int status = 0;
  // A signal handled here can interrupt the wait; EINTR just means waiting again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      harness::fail("cannot wait for the child: " + std::string(std::strerror(errno)));
    }
  }
  child_result result;
  // Without WUNTRACED, waitpid reports only ended children, so not exited means signalled: SIGKILL
  // (9) gives 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.standard_output = read_file(request.standard_output);
  result.standard_error = read_file(request.standard_error);
  return result;
}

}  // namespace fault_suite
