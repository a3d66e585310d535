// How long a cache line takes to go from one processor to another and back: two threads, each
// pinned to one of the first two processors the process may use, hand a counter to each other
// ROUNDS times. Multi-threaded runs pay this on every line the threads share; a virtual machine's
// processors may sit close together (about 100 ns) or far apart (three to four times that), and
// the figure says which a benchmark run had. Prints whole nanoseconds.
//
//   core_round_trip [ROUNDS]

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

alignas(64) std::atomic<long> baton{0};

void pin_to(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 200000;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (rounds < 1 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::fputs("usage: core_round_trip [ROUNDS]\n", stderr);
    return 2;
  }
  int processors[2] = {-1, -1};
  for (int cpu = 0, found = 0; cpu < CPU_SETSIZE && found < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      processors[found++] = cpu;
    }
  }
  if (processors[1] < 0) {
    std::fputs("core_round_trip: needs two processors\n", stderr);
    return 2;
  }
  std::thread other([&] {
    pin_to(processors[1]);
    for (long i = 0; i < rounds; ++i) {
      while (baton.load(std::memory_order_acquire) != 2 * i + 1) {
      }
      baton.store(2 * i + 2, std::memory_order_release);
    }
  });
  pin_to(processors[0]);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < rounds; ++i) {
    baton.store(2 * i + 1, std::memory_order_release);
    while (baton.load(std::memory_order_acquire) != 2 * i + 2) {
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  other.join();
  std::printf("%.0f\n", std::chrono::duration<double, std::nano>(elapsed).count() /
                            static_cast<double>(rounds));
}
