#pragma once

// Catch2 v3's string matchers on the harness's check_that (the target harness::catch2_compat).
#include "catch2/compat/string_matchers.hpp"
