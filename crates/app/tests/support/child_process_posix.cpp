/*
 * Runs a child program for a test: posix_spawn starts it with its standard input on one pipe and
 * its standard output and error together on another. Output collects in `pending`: reads append to
 * it, read_line takes lines off its front, and finish_child hands over what is left. A process can
 * be reaped once only, so still_running and finish_child share `exit_status`, and whichever reaps
 * the child first fills it in. finish_child comes last, since it closes both pipe ends.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/file.hpp"
#include "support/child_process.hpp"

extern char** environ;

namespace app::test_support {

namespace {

logging::io_unexpected os_failure(int code, std::string operation) {
  return logging::io_unexpected(logging::platform::os_error(code, std::move(operation)));
}

// The result points into the strings of `texts`, which must outlive it and stay unchanged. The
// null at the end is how posix_spawn finds the end of argv and of the environment.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) {
    result.push_back(text.data());
  }
  result.push_back(nullptr);
  return result;
}

// Drops an inherited entry that a change names, then appends the changes: PATH=/bin with a change
// of PATH to /x leaves PATH=/x. The runner's variables are filtered from the inherited entries
// alone, so a change can still set one.
std::vector<std::string> changed_environment(const std::vector<environment_entry>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    if (!is_test_runner_variable(name) &&
        std::none_of(changes.begin(), changes.end(),
                     [&](const environment_entry& change) { return change.name == name; })) {
      entries.emplace_back(text);
    }
  }
  for (const environment_entry& change : changes) {
    entries.push_back(change.name + "=" + change.value);
  }
  return entries;
}

/// Reads more of the child's output into `pending`; false at its end.
bool read_more(child_process& child) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got > 0) {
      child.pending.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    // A read interrupted by a signal is tried again; any other error counts as the end of the
    // output.
    if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

// A child killed by a signal gets 128 plus its number, as in a shell: SIGABRT, 6, gives 134.
void record_status(child_process& child, int status) {
  child.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

io_result<child_process> start_child(const std::vector<std::string>& argv,
                                     const std::vector<environment_entry>& environment) {
  // Close-on-exec, so that children that other test threads start at the same time get none of
  // these ends; the child's own copies are made by dup2, which clears the flag.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) {
    return os_failure(errno, "pipe");
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(input[0]);
    ::close(input[1]);
    return os_failure(code, "pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  // posix_spawn wants pointers to non-const characters, so it gets copies, which must live until
  // the call returns.
  std::vector<std::string> argv_texts = argv;
  std::vector<std::string> env_texts = changed_environment(environment);
  std::vector<char*> argv_pointers = pointers(argv_texts);
  std::vector<char*> env_pointers = pointers(env_texts);
  pid_t pid = -1;
  // The first argument is the program's path, taken without a PATH search, so argv must not be
  // empty. Failure comes back as the return value, not in errno.
  const int spawned = ::posix_spawn(&pid, argv_pointers.front(), &actions, nullptr,
                                    argv_pointers.data(), env_pointers.data());
  // The parent then closes its copies of the child's ends; with output[1] still open here, reading
  // the output would never reach its end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  if (spawned != 0) {
    ::close(input[1]);
    ::close(output[0]);
    return logging::io_unexpected(logging::platform::os_error(spawned, "spawn", {argv.front()}));
  }
  child_process child;
  child.pid = pid;
  child.input = input[1];
  child.output = output[0];
  return child;
}

std::optional<std::string> read_line(child_process& child) {
  for (;;) {
    if (const auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    // At the end of the output, text without a final line feed stays in `pending` for finish_child
    // to return.
    if (!read_more(child)) {
      return std::nullopt;
    }
  }
}

bool still_running(child_process& child) {
  if (child.exit_status) {
    return false;
  }
  int status = 0;
  if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
    record_status(child, status);
    return false;
  }
  return true;
}

std::optional<bool> waiting_for_a_file_lock(const child_process& child) {
  // A lock request that waits shows as "N: -> FLOCK  ADVISORY  WRITE PID ..." (or POSIX).
  std::ifstream locks("/proc/locks");
  if (!locks) {
    return std::nullopt;
  }
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number;
    std::string arrow;
    std::string type;
    std::string advisory;
    std::string mode;
    long pid = 0;
    // A lock that is held has no arrow, so its second word is the lock type and the line is passed
    // over.
    if (words >> number >> arrow >> type >> advisory >> mode >> pid && arrow == "->" &&
        pid == child.pid) {
      return true;
    }
  }
  return false;
}

io_result<command_output> finish_child(child_process& child) {
  // Ending the input first lets a child that reads until its end finish; otherwise both sides
  // could wait for each other.
  if (child.input >= 0) {
    ::close(child.input);
    child.input = -1;
  }
  // Drained before waitpid, since a child blocked on a full pipe would never exit.
  while (read_more(child)) {
  }
  ::close(child.output);
  child.output = -1;
  if (!child.exit_status) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
      if (errno != EINTR) {
        return os_failure(errno, "waitpid");
      }
    }
    record_status(child, status);
  }
  return command_output{*child.exit_status, std::move(child.pending)};
}

}  // namespace app::test_support
