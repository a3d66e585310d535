#pragma once

// The harness's whole public interface: declare tests (plain, with a fixture, one per table row),
// check inside them (fatal and non-fatal, comparisons that show values, tolerances, exceptions,
// context, the death of the process), run them.
#include "harness/language.hpp"

#include "harness/check.hpp"
#include "harness/compare.hpp"
#include "harness/context.hpp"
#include "harness/death.hpp"
#include "harness/declare.hpp"
#include "harness/descriptor.hpp"
#include "harness/exceptions.hpp"
#include "harness/expression.hpp"
#include "harness/fixture.hpp"
#include "harness/near.hpp"
#include "harness/print.hpp"
#include "harness/run.hpp"
#include "harness/section.hpp"
#include "harness/source_location.hpp"
#include "harness/table.hpp"
#include "harness/thread.hpp"
#include "harness/typed.hpp"
