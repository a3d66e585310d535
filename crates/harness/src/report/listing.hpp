#pragma once

#include <span>
#include <string>

#include "harness/descriptor.hpp"

namespace harness::impl {

/// The plain --list output: one "NAME: test" line per test, then the counts line.
std::string listing_text(std::span<const test_descriptor* const> tests);

/// `--list --format json`: one line per test, in the order given,
///   {"type":"test","event":"discovered","name":N,"kind":"unit"|"integration"|"doc"|"other",
///    "ignore":BOOL,"ignore_message":M,"source_path":P,"start_line":L,"start_col":C,
///    "end_line":L,"end_col":C}
/// ("ignore_message" is "" when the test has none), then one closing line with the counts that the
/// plain listing prints:
///   {"type":"suite","event":"completed","tests":N,"benchmarks":0}
std::string json_listing_text(std::span<const test_descriptor* const> tests);

}  // namespace harness::impl
