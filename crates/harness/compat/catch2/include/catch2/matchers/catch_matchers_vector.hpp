#pragma once

// Catch2 v3's matchers on the harness's check_that (the target harness::catch2_compat):
// REQUIRE_THAT, CHECK_THAT, the string and vector matchers and their combinations.
#include "catch2/compat/matchers.hpp"
