// The floor of isolation on workload A: COUNT children, each forked, ending at once with
// _exit(0) and reaped with waitpid, AT_ONCE of them at a time (2, as `--isolate --test-threads 2`
// runs them). No pipes, no threads, no report: only what a process per test cannot do without.
//
//   fork_floor COUNT [AT_ONCE]

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 0;
  const long at_once = argc > 2 ? std::atol(argv[2]) : 1;
  if (count < 1 || at_once < 1) {
    std::fputs("usage: fork_floor COUNT [AT_ONCE]\n", stderr);
    return 2;
  }
  long started = 0;
  long running = 0;
  while (started < count || running > 0) {
    if (started < count && running < at_once) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::_exit(0);
      }
      if (pid < 0) {
        std::perror("fork");
        return 1;
      }
      ++started;
      ++running;
      continue;
    }
    int status = 0;
    if (::waitpid(-1, &status, 0) < 0) {
      std::perror("waitpid");
      return 1;
    }
    --running;
  }
  return 0;
}
