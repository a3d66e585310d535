#pragma once

// The harness's whole public interface: declare tests, check inside them, run them.
#include "harness/check.hpp"
#include "harness/declare.hpp"
#include "harness/descriptor.hpp"
#include "harness/run.hpp"
#include "harness/source_location.hpp"
#include "harness/thread.hpp"
