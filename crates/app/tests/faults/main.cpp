/*
 * Leaves the program's entry point to the harness's HARNESS_MAIN macro.
 */
#include "harness/harness.hpp"

HARNESS_MAIN()
