#pragma once

// `#include "catch.hpp"`, as Catch2 v2's single header is often included.
#include "catch2/catch.hpp"
