#pragma once

#include <sys/types.h>

#include <string_view>

// The run's side of the fork server (see start_fork_server in process.hpp): children for tests in
// isolation forked from a copy of this process made before any thread started, instead of this
// program started again.
namespace harness::impl::platform {

/// Whether there is a server to ask.
bool fork_server_running() noexcept;

/// Asks the server for a child that runs the role in `role_entry` (as child_request::channel_entry
/// made it) with `output_fd` as its standard output, `error_fd` as its standard error and
/// `result_fd` as its result channel, on the descriptor the role names. Returns this process's end
/// of a socket that the server answers on for this request alone (see served_news), and that takes
/// the request to kill its child; -1 when the request could not be sent (the caller starts the
/// child afresh). Does not wait for the fork: the server says nothing until the child has ended,
/// or that it could not fork.
int fork_from_server(std::string_view role_entry, int output_fd, int error_fd, int result_fd);

/// What the server said on a link.
struct served_news {
  enum class what : unsigned char {
    nothing,     // nothing yet
    ended,       // `value` is the child's wait status
    not_forked,  // `value` is fork's errno; the descriptors sent are closed in the server
  };
  what said = what::nothing;
  int value = 0;
};

/// Reads the server's answer from `link` once it is there: the child's wait status, sent after the
/// server has killed the child's process group and reaped the child, or that it could not fork.
/// Blocks when `wait` is set. A server that is gone reads as a child killed by SIGKILL, which its
/// children are then.
served_news read_served_news(int link, bool wait) noexcept;

/// Has the server kill the child and its process group; it sends the status as for any end.
void kill_served_child(int link) noexcept;

}  // namespace harness::impl::platform
