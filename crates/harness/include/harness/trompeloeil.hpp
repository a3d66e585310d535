#pragma once

// Mocks through trompeloeil (Debian libtrompeloeil-cpp-dev): include this header instead of
// <trompeloeil.hpp>, and a violated expectation fails the running test with the harness's report
// at the expectation's place. Not included by harness.hpp: only the files with mocks pay for it.
#include "harness/language.hpp"

#include <cstdint>
#include <exception>
#include <string>

#include <trompeloeil.hpp>

#include "harness/check.hpp"
#include "harness/descriptor.hpp"
#include "harness/source_location.hpp"
#include "harness/table.hpp"

namespace harness::impl {

/// trompeloeil's report as a harness failure. A fatal one (a call that no expectation allows)
/// stops the test from inside the mocked call; a non-fatal one (a call that never came, found
/// when the expectation ends) is recorded and the test goes on, since it comes from a destructor.
inline void report_mock_violation(trompeloeil::severity severity, const char* file,
                                  unsigned long line, const std::string& message) {
  source_location where{file == nullptr ? "" : file, static_cast<std::uint_least32_t>(line), 0};
  if (where.line == 0) {
    // A call that no expectation allows has no place of its own: name the test's declaration.
    if (const test_descriptor* test = current_test(); test != nullptr) {
      where = {test->source_file.data(), static_cast<std::uint_least32_t>(test->span.start_line),
               static_cast<std::uint_least32_t>(test->span.start_column)};
    }
  }
  std::string text = "mock expectation violated:\n" + message;
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  if (severity == trompeloeil::severity::fatal && std::uncaught_exceptions() == 0) {
    harness::fail(text, where);
  }
  harness::expect(false, text, where);
}

// Installed once per program, before main, whichever file includes this header first.
inline const bool mock_reporter_installed =
    (trompeloeil::set_reporter(&report_mock_violation), true);

}  // namespace harness::impl
