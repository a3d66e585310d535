#pragma once

// Catch2 v2's single header on the harness (the target harness::catch2_compat): an existing suite
// builds unchanged and runs under the harness's main(), command line and report. CATCH_CONFIG_MAIN
// needs nothing: the target links the harness's main(). What is not mapped fails to compile with
// a message that names the native replacement.
#include "catch2/compat/assertions.hpp"
#include "catch2/compat/matcher_base.hpp"
#include "catch2/compat/messages.hpp"
#include "catch2/compat/registration.hpp"
#include "catch2/compat/sections.hpp"
#include "catch2/compat/string_matchers.hpp"
#include "catch2/compat/unmapped.hpp"
#include "catch2/compat/vector_matchers.hpp"

// Catch2 v2 offers Approx outside namespace Catch too.
using Catch::Approx;
