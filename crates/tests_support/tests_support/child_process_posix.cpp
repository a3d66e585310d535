/*
 * Runs a child beside the caller through two pipes, one to its standard input and one shared by
 * its standard output and error. start_child fills a child_process that the other functions work
 * on, and read_line and finish_child both draw output through its pending buffer. still_running
 * and finish_child can each collect the exit status; whichever does so records it in the struct,
 * because a pid can be waited for just once. finish_child comes last, as it closes the
 * descriptors.
 */
#include "tests_support/child_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests_support/spawn_posix.hpp"

namespace tests_support {

namespace {

/// Reads more of the child's output into `pending`; false at its end.
bool read_more(child_process& child) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(child.output, buffer, sizeof buffer);
    if (got > 0) {
      child.pending.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    // An interrupted read is tried again; any other error counts as the end of the output, as 0
    // bytes do.
    if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

void record_status(child_process& child, int status) {
  if (WIFEXITED(status)) {
    child.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    child.signal = WTERMSIG(status);
  }
}

bool ended(const child_process& child) {
  return child.exit_status.has_value() || child.signal.has_value();
}

}  // namespace

child_process start_child(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment) {
  // Close-on-exec, so that children that other test threads start at the same time get none of
  // these ends; the child's own copies are made by dup2, which clears the flag.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  if (::pipe2(output, O_CLOEXEC) != 0) {
    // Kept before the close calls, which may overwrite errno.
    const int code = errno;
    ::close(input[0]);
    ::close(input[1]);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(code));
  }
  posix_spawn_file_actions_t actions;
  posix::check_call(::posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  pid_t pid = -1;
  try {
    pid = posix::spawn(program, arguments, actions, environment);
  } catch (...) {
    ::posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {input[0], input[1], output[0], output[1]}) {
      ::close(fd);
    }
    throw;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // The child's ends are closed here by now: with output[1] still open in this process, read_more
  // would never see the end of the output.
  child_process child;
  child.pid = pid;
  child.input = input[1];
  child.output = output[0];
  return child;
}

std::optional<std::string> read_line(child_process& child) {
  for (;;) {
    // With "a\nb" pending this returns "a" and keeps "b", which waits for its line end or comes
    // out with finish_child's output.
    if (const auto end = child.pending.find('\n'); end != std::string::npos) {
      std::string line = child.pending.substr(0, end);
      child.pending.erase(0, end + 1);
      return line;
    }
    if (!read_more(child)) {
      return std::nullopt;
    }
  }
}

bool still_running(child_process& child) {
  if (ended(child)) {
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
    // In "1: -> FLOCK ADVISORY WRITE 4242 ..." the sixth word is the waiting pid. A line for a
    // lock already held has no arrow, so its second word is the lock type and the test fails.
    if (words >> number >> arrow >> type >> advisory >> mode >> pid && arrow == "->" &&
        pid == child.pid) {
      return true;
    }
  }
  return false;
}

child_result finish_child(child_process& child) {
  // The input must close before the output is drained: a child that waits for the end of its input
  // would otherwise keep the output open for ever.
  if (child.input >= 0) {
    ::close(child.input);
    child.input = -1;
  }
  while (read_more(child)) {
  }
  ::close(child.output);
  child.output = -1;
  // When still_running has already collected the status, a second waitpid would fail with ECHILD.
  if (!ended(child)) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0) {
      if (errno != EINTR) {
        throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
      }
    }
    record_status(child, status);
  }
  return child_result{std::move(child.pending), child.exit_status, child.signal};
}

}  // namespace tests_support
