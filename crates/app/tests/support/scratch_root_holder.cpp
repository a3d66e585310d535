// Asks for a scratch root, and so takes its lock, then keeps it until standard input ends, so that
// a test can hold a root for as long as it likes:
//   scratch_root_holder ROOT_NAME [abort]
// Prints "holding PATH" and then "process PID" once it holds the root (or "error ..." and exits
// with 1); when its standard input ends, exits with 0, or with "abort" dies by std::abort, as a
// crashed run would; 2 on bad arguments.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#if defined(_WIN32)
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "support/test_files.hpp"

int main(int argc, char** argv) {
  const bool crash = argc == 3 && std::string_view(argv[2]) == "abort";
  if (argc != 2 && !crash) {
    std::cerr << "usage: scratch_root_holder ROOT_NAME [abort]\n";
    return 2;
  }
  const auto root = app::test_support::scratch_root(argv[1]);
  if (!root) {
    std::cout << "error " << app::logging::describe(root.error()) << std::endl;
    return 1;
  }
  std::cout << "holding " << root->string() << "\nprocess " << getpid() << std::endl;
  while (std::getchar() != EOF) {
  }
  if (crash) {
    std::abort();
  }
  return 0;
}
