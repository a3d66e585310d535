#pragma once

// Catch2 v3's vector matchers on the harness's check_that (the target harness::catch2_compat).
#include "catch2/compat/vector_matchers.hpp"
