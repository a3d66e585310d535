#pragma once

// Catch2 v3's test macros on the harness (the target harness::catch2_compat); see catch2/catch.hpp.
// The matchers come with catch2/matchers/*.hpp, as in Catch2 v3.
#if !defined(CATCH2_COMPAT_GIVEN_)
// Catch2 v3's spellings of the BDD sections' names.
#define CATCH2_COMPAT_GIVEN_ "Given: "
#define CATCH2_COMPAT_AND_GIVEN_ "And given: "
#define CATCH2_COMPAT_WHEN_ "When: "
#define CATCH2_COMPAT_AND_WHEN_ "And when: "
#define CATCH2_COMPAT_THEN_ "Then: "
#define CATCH2_COMPAT_AND_THEN_ "And: "
#endif

#include "catch2/compat/assertions.hpp"
#include "catch2/compat/messages.hpp"
#include "catch2/compat/registration.hpp"
#include "catch2/compat/sections.hpp"
#include "catch2/compat/string_matchers.hpp"  // _THROWS_WITH
#include "catch2/compat/unmapped.hpp"
