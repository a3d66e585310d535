// The main() of harness::harness_main: runs every declared test, for programs without
// HARNESS_MAIN().
#include "harness/run.hpp"

HARNESS_MAIN()
