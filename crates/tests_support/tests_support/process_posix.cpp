/*
 * Runs a program to its end and gathers its output, its status and, on the pipe route, its peak
 * memory. run_process normally connects two pipes and reads them together through poll until both
 * end, then waits for the child. With an output folder it hands over to run_with_output_files,
 * which has the child write to files, polls for its end and reads the files afterwards. On both
 * routes the time limit kills the child and sets timed_out, and the loop then carries on so that
 * the child is still reaped.
 */
#include "tests_support/process.hpp"
#include "tests_support/spawn_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tests_support {

namespace {

// Fills one of the two optionals: an exit with 3 gives exit_status 3 and no signal, a SIGKILL
// gives signal 9 and no exit status.
void record_status(int status, process_result& result) {
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

std::string file_content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The child writes to files of `options.output_folder`: wait for it alone, looking now and then
/// for the file that asks for a signal and for the time limit.
process_result run_with_output_files(const std::string& program, const process_options& options) {
  // A given standard_output_path takes precedence over the folder's stdout file; standard error
  // goes to the folder in either case.
  const std::string out_path =
      options.standard_output_path.value_or(*options.output_folder + "/stdout");
  const std::string err_path = *options.output_folder + "/stderr";
  posix_spawn_file_actions_t actions;
  posix::check_call(::posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  posix::check_call(::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                                       O_WRONLY | O_CREAT | O_TRUNC, 0600),
                    "addopen");
  posix::check_call(::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                                       O_WRONLY | O_CREAT | O_TRUNC, 0600),
                    "addopen");
  pid_t child = 0;
  try {
    child = posix::spawn(program, options.arguments, actions, options.environment);
  } catch (...) {
    ::posix_spawn_file_actions_destroy(&actions);
    throw;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  process_result result;
  const auto started = std::chrono::steady_clock::now();
  // Starts as true when no file is to be awaited, so the loop neither looks for one nor
  // dereferences the empty optional.
  bool signalled = !options.signal_when_exists.has_value();
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, so the loop comes round about every 20
  // ms. That interval is also how late a signal or the time limit may act.
  while (::waitpid(child, &status, WNOHANG) != child) {
    if (!signalled && std::filesystem::exists(*options.signal_when_exists)) {
      ::kill(child, options.signal);
      signalled = true;
    }
    // The timed_out test makes sure that SIGKILL is sent once; the following rounds just wait for
    // waitpid to report the child's end.
    if (options.time_limit_seconds && !result.timed_out &&
        std::chrono::steady_clock::now() - started >
            std::chrono::seconds(*options.time_limit_seconds)) {
      ::kill(child, SIGKILL);
      result.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  record_status(status, result);
  // Output sent to a path of the caller's choice is not read back, so standard_output stays empty
  // then.
  if (!options.standard_output_path) {
    result.standard_output = file_content(out_path);
  }
  result.standard_error = file_content(err_path);
  return result;
}

}  // namespace

process_result run_process(const std::string& program, const process_options& options) {
  if (options.output_folder) {
    return run_with_output_files(program, options);
  }
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec, so that a child another thread starts meanwhile does not inherit them: it
  // would hold this run's output open, and could write into it.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix::check_call(::posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  // With the reading end closed before the spawn, the child's first write to the pipe meets a pipe
  // without a reader. The descriptor opened in its place lets the poll loop below treat this
  // stream like the other.
  if (options.standard_output_unread) {
    ::close(out_pipe[0]);
    out_pipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // read as an empty stream below
  }
  // Opened without O_CREAT, so the path must already exist, as a device such as /dev/full does.
  if (options.standard_output_path) {
    posix::check_call(::posix_spawn_file_actions_addopen(
                          &actions, 1, options.standard_output_path->c_str(), O_WRONLY, 0),
                      "addopen");
  } else {
    posix::check_call(::posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1), "adddup2");
  }
  posix::check_call(::posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2), "adddup2");

  pid_t child = 0;
  try {
    child = posix::spawn(program, options.arguments, actions, options.environment);
  } catch (...) {
    ::posix_spawn_file_actions_destroy(&actions);
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      ::close(fd);
    }
    throw;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  // The writing ends are closed in this process by now; a copy left open here would keep the reads
  // below from ever reaching the end of the streams.
  process_result result;
  // Both pipes are watched at once: reading one to its end first could deadlock with a child that
  // blocks on the other, full one.
  pollfd streams[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  int open_streams = 2;
  // Without a time limit this is simply the present moment, and the loop does not look at it.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.time_limit_seconds.value_or(0));
  while (open_streams > 0) {
    // -1 lets poll wait without limit. It also applies after the kill, when what is left in the
    // pipes is still drained.
    int wait_ms = -1;
    if (options.time_limit_seconds && !result.timed_out) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(child, SIGKILL);
        result.timed_out = true;
      } else {
        // With a limit of 2 s and 500 ms gone, poll waits at most 1500 ms. If nothing arrives it
        // returns 0, no stream has events, and the next round finds the time used up and kills the
        // child.
        wait_ms = static_cast<int>(left.count());
      }
    }
    const int ready = ::poll(streams, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (int i = 0; i < 2; ++i) {
      // A finished stream has fd -1, which poll ignores. The test for any event, not just POLLIN,
      // lets a hang-up through, so that the read below can return 0 and close the stream.
      if (streams[i].fd < 0 || streams[i].revents == 0) {
        continue;
      }
      char buffer[4096];
      // One read per round is enough: if more than 4096 bytes are waiting, poll reports the stream
      // again at once.
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        --open_streams;
      }
    }
  }
  int status = 0;
  struct rusage usage {};
  // wait4 is used because it also delivers the resource usage of this one child; an interrupted
  // wait is repeated.
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Linux gives ru_maxrss in KiB, so it needs no conversion.
  result.peak_memory_kib = usage.ru_maxrss;
  record_status(status, result);
  return result;
}

}  // namespace tests_support
