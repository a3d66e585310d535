// The floor of workload E: the same 50 × 1,000 lines that its tests print, written through the
// one std::cout by THREADS plain threads (1 or 2), each taking every THREADS-th test's lines.
//
//   cout_threads THREADS

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "workloads.hpp"

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::atoi(argv[1]) : 0;
  if (threads < 1 || threads > 2) {
    std::fputs("usage: cout_threads 1|2\n", stderr);
    return 2;
  }
  constexpr int tests = 50;
  constexpr int lines = 1000;
  std::vector<std::thread> writers;
  std::vector<int> failures(static_cast<std::size_t>(threads));
  for (int writer = 0; writer < threads; ++writer) {
    writers.emplace_back([&failures, writer, threads] {
      for (int test = writer; test < tests; test += threads) {
        if (speed::print_lines(test, lines) != lines) {
          ++failures[static_cast<std::size_t>(writer)];
        }
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  for (const int failed : failures) {
    if (failed != 0) {
      return 1;
    }
  }
  return 0;
}
