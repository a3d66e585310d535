#pragma once

// Catch2 v3's REQUIRE_THAT and CHECK_THAT, the bases of a matcher and their combinations, on the
// harness's check_that (the target harness::catch2_compat).
#include "catch2/compat/matcher_base.hpp"
