#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// The run's side of the fork server (see start_fork_server in process.hpp): children for tests in
// isolation forked from a copy of this process made before any thread started, instead of this
// program started again.
namespace harness::impl::platform {

/// A child the server forked. `link` is this process's end of a socket that the server answers
/// on for this child alone: it says how the child ended, and takes the request to kill it.
struct served_child {
  pid_t pid = -1;
  int link = -1;
  std::string error{};  // when pid < 0
};

/// Whether there is a server to ask.
bool fork_server_running() noexcept;

/// Asks the server for a child that runs the role in `role_entry` (as child_request::channel_entry
/// made it) with `output_fd` as its standard output, `error_fd` as its standard error and
/// `result_fd` as its result channel, on the descriptor the role names.
served_child fork_from_server(std::string_view role_entry, int output_fd, int error_fd,
                              int result_fd);

/// Reads the child's wait status from `link` once it is there: the server sends it after it has
/// killed the child's process group and reaped the child. Blocks when `wait` is set; nullopt when
/// it is not there yet. A server that is gone reads as a child killed by SIGKILL, which its
/// children are then.
std::optional<int> served_child_status(int link, bool wait) noexcept;

/// Has the server kill the child and its process group; it sends the status as for any end.
void kill_served_child(int link) noexcept;

}  // namespace harness::impl::platform
