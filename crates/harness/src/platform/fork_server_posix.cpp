// The fork server: a copy of the run made before any thread started, which forks one child per
// test in isolation. A child forked from a single-threaded process is as clean as one started
// afresh, without the exec, the dynamic loading and the static initialisers of a new start.
//
// The run sends a request per test on a SOCK_SEQPACKET socket: the child's role entry as the
// message, and its standard output, standard error, result channel and a link socket as
// SCM_RIGHTS. The server answers on the link alone, once: the child's wait status, after it has
// killed the child's process group and reaped it, or that it could not fork. Nothing is sent when
// the fork succeeds, so that the run waits for nothing before its child runs. A byte from the run
// on the link kills the child. The server ends when the run closes its socket or dies, killing the
// children it still has.

#include "platform/fork_server_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.hpp"

namespace harness::impl::platform {

namespace {

// What a request carries: standard output, standard error, the result channel and the link.
constexpr int request_descriptors = 4;
// A role entry is a test's name and a few numbers; a longer one is refused, and its child started
// afresh. One buffer for every request: after each fork, whatever page the server writes is
// copied, since its child shares it.
constexpr std::size_t largest_request = 16 * 1024;
char request_buffer[largest_request];
// The descriptor of the result channel in the child, as in a child started afresh.
constexpr int child_result_descriptor = 3;

enum class answer_kind : std::int32_t { failed, ended };
struct answer {
  answer_kind kind;
  std::int32_t value;  // errno or wait status
};

// The run's end of the server's socket, and the server's pid; -1 when there is none.
int server_socket = -1;
pid_t server_pid = -1;

// The server's side.
struct served {
  pid_t pid = -1;
  int link = -1;
  bool link_open = true;  // still read for a kill request
};

int child_ended_pipe[2] = {-1, -1};

void on_child_ended(int) {
  const int saved = errno;
  const char byte = 0;
  (void)!::write(child_ended_pipe[1], &byte, 1);
  errno = saved;
}

void send_answer(int link, answer_kind kind, std::int32_t value) noexcept {
  const answer sent{kind, value};
  while (::send(link, &sent, sizeof sent, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

/// Makes `fd` descriptor `target`, open across exec.
void place(int fd, int target) noexcept {
  if (fd == target) {
    ::fcntl(fd, F_SETFD, 0);
  } else {
    ::dup2(fd, target);
  }
}

struct saved_dispositions {
  struct sigaction interrupt {};
  struct sigaction terminate {};
  struct sigaction hang_up {};
  struct sigaction child {};
};

[[noreturn]] void become_child(const saved_dispositions& saved, const std::vector<served>& children,
                               int control, pid_t server, const int (&fds)[request_descriptors],
                               std::string_view role_entry, forked_child_entry entry) noexcept {
  // Nothing of the server's stays open in the test's process.
  ::close(control);
  ::close(child_ended_pipe[0]);
  ::close(child_ended_pipe[1]);
  for (const served& other : children) {
    ::close(other.link);
  }
  ::close(fds[3]);
  ::sigaction(SIGINT, &saved.interrupt, nullptr);
  ::sigaction(SIGTERM, &saved.terminate, nullptr);
  ::sigaction(SIGHUP, &saved.hang_up, nullptr);
  ::sigaction(SIGCHLD, &saved.child, nullptr);
#if defined(__linux__)
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != server) {
    std::_Exit(EXIT_FAILURE);  // the server died before the line above
  }
#else
  (void)server;
#endif
  // A process group of its own, as a child started afresh has: what the test starts is killed
  // with it.
  ::setpgid(0, 0);
  place(fds[0], STDOUT_FILENO);
  place(fds[1], STDERR_FILENO);
  place(fds[2], child_result_descriptor);
  for (int i = 0; i < 3; ++i) {
    if (fds[i] > child_result_descriptor) {
      ::close(fds[i]);
    }
  }
  entry(role_entry);
  std::_Exit(EXIT_FAILURE);  // entry does not come back
}

/// Receives one request; false once the run has closed its end (or the socket broke).
bool receive_request(int control, std::string& role_entry, int (&fds)[request_descriptors],
                     bool& complete) {
  iovec data{request_buffer, sizeof request_buffer};
  alignas(cmsghdr) char control_bytes[CMSG_SPACE(sizeof(int) * request_descriptors)];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control_bytes;
  message.msg_controllen = sizeof control_bytes;
  ssize_t got = -1;
  do {
    got = ::recvmsg(control, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    return false;
  }
  int count = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      const std::size_t bytes = header->cmsg_len - CMSG_LEN(0);
      const int here = static_cast<int>(bytes / sizeof(int));
      for (int i = 0; i < here; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
        if (count < request_descriptors) {
          fds[count++] = fd;
        } else {
          ::close(fd);
        }
      }
    }
  }
  complete = count == request_descriptors && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
  if (!complete) {
    for (int i = 0; i < count; ++i) {
      ::close(fds[i]);
    }
  }
  role_entry.assign(request_buffer, static_cast<std::size_t>(got));
  return true;
}

/// Kills, reaps and reports every child that has ended, its process group first: until it is
/// reaped, its pid and so its group's cannot belong to another process.
void reap_ended(std::vector<served>& children) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (info.si_pid == 0) {
      return;
    }
    const pid_t pid = info.si_pid;
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto found = std::find_if(children.begin(), children.end(),
                                    [pid](const served& child) { return child.pid == pid; });
    if (found != children.end()) {
      send_answer(found->link, answer_kind::ended, status);
      ::close(found->link);
      children.erase(found);
    }
  }
}

[[noreturn]] void serve(int control, pid_t run, forked_child_entry entry) noexcept {
  saved_dispositions saved;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  // The run handles the interrupts and kills the children; the server ends when the run does.
  ::sigaction(SIGINT, &ignore, &saved.interrupt);
  ::sigaction(SIGTERM, &ignore, &saved.terminate);
  ::sigaction(SIGHUP, &ignore, &saved.hang_up);
#if defined(__linux__)
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != run) {
    std::_Exit(0);
  }
#else
  (void)run;
#endif
  if (::pipe(child_ended_pipe) != 0) {
    std::_Exit(EXIT_FAILURE);
  }
  for (const int fd : child_ended_pipe) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  struct sigaction on_end {};
  on_end.sa_handler = on_child_ended;
  ::sigemptyset(&on_end.sa_mask);
  on_end.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  ::sigaction(SIGCHLD, &on_end, &saved.child);
  const pid_t self = ::getpid();

  std::vector<served> children;
  std::vector<pollfd> watched;
  std::string role_entry;
  bool running = true;
  while (running) {
    watched.clear();
    watched.push_back({control, POLLIN, 0});
    watched.push_back({child_ended_pipe[0], POLLIN, 0});
    for (const served& child : children) {
      if (child.link_open) {
        watched.push_back({child.link, POLLIN, 0});
      }
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (watched[1].revents != 0) {
      char drained[64];
      while (::read(child_ended_pipe[0], drained, sizeof drained) > 0) {
      }
      reap_ended(children);
    }
    // A byte or a hang-up on a link: the run wants the child gone (its deadline, an interrupt).
    for (std::size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) {
        continue;
      }
      const auto found = std::find_if(children.begin(), children.end(), [&](const served& child) {
        return child.link == watched[i].fd;
      });
      if (found != children.end()) {
        ::kill(-found->pid, SIGKILL);
        found->link_open = false;
      }
    }
    if (watched[0].revents == 0) {
      continue;
    }
    int fds[request_descriptors] = {-1, -1, -1, -1};
    bool complete = false;
    if (!receive_request(control, role_entry, fds, complete)) {
      running = false;
      break;
    }
    if (!complete) {
      continue;  // the run sends none such; without a link there is no one to answer
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      become_child(saved, children, control, self, fds, role_entry, entry);
    }
    const int fork_error = errno;
    for (int i = 0; i < 3; ++i) {
      ::close(fds[i]);
    }
    if (pid < 0) {
      send_answer(fds[3], answer_kind::failed, fork_error);
      ::close(fds[3]);
      continue;
    }
    ::setpgid(pid, pid);  // also done by the child: either order, the group exists before a kill
    children.push_back({.pid = pid, .link = fds[3], .link_open = true});
  }
  for (const served& child : children) {
    ::kill(-child.pid, SIGKILL);
  }
  for (const served& child : children) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::_Exit(0);
}

/// Whether this process runs one thread: a fork of it then holds no lock that another thread held.
bool single_threaded() noexcept {
#if defined(__linux__)
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) {
    return false;
  }
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  ::closedir(tasks);
  return count == 1;
#else
  return true;  // the caller starts it before any thread of the harness's
#endif
}

}  // namespace

bool start_fork_server(forked_child_entry entry) noexcept {
  if (server_socket >= 0) {
    return true;
  }
  if (!single_threaded()) {
    return false;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    return false;
  }
  // What C's streams hold would otherwise be written again by every child.
  std::fflush(nullptr);
  const pid_t run = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    serve(ends[1], run, entry);
  }
  ::close(ends[1]);
  server_socket = ends[0];
  server_pid = pid;
  return true;
}

void stop_fork_server() noexcept {
  if (server_socket < 0) {
    return;
  }
  ::close(server_socket);
  server_socket = -1;
  int status = 0;
  while (::waitpid(server_pid, &status, 0) < 0 && errno == EINTR) {
  }
  server_pid = -1;
}

bool fork_server_running() noexcept {
  return server_socket >= 0;
}

int fork_from_server(std::string_view role_entry, int output_fd, int error_fd, int result_fd) {
  int link[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0) {
    return -1;
  }
  const int sent_fds[request_descriptors] = {output_fd, error_fd, result_fd, link[1]};
  iovec data{const_cast<char*>(role_entry.data()), role_entry.size()};
  alignas(cmsghdr) char control_bytes[CMSG_SPACE(sizeof sent_fds)] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control_bytes;
  message.msg_controllen = sizeof control_bytes;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof sent_fds);
  std::memcpy(CMSG_DATA(header), sent_fds, sizeof sent_fds);
  ssize_t sent = -1;
  do {
    sent = ::sendmsg(server_socket, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  ::close(link[1]);
  if (sent < 0) {
    ::close(link[0]);
    return -1;
  }
  return link[0];
}

served_news read_served_news(int link, bool wait) noexcept {
  answer got{};
  for (;;) {
    const ssize_t read = ::recv(link, &got, sizeof got, wait ? 0 : MSG_DONTWAIT);
    if (read == static_cast<ssize_t>(sizeof got) && got.kind == answer_kind::ended) {
      return {.said = served_news::what::ended, .value = got.value};
    }
    if (read == static_cast<ssize_t>(sizeof got) && got.kind == answer_kind::failed) {
      return {.said = served_news::what::not_forked, .value = got.value};
    }
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return {};
    }
    // The server is gone, and its children with it.
    return {.said = served_news::what::ended, .value = SIGKILL};
  }
}

void kill_served_child(int link) noexcept {
  const char byte = 1;
  (void)::send(link, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace harness::impl::platform
