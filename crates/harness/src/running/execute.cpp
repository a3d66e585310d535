#include "running/execute.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "capture/signals.hpp"
#include "capture/test_dir.hpp"
#include "capture/test_state.hpp"
#include "events/outcome_rules.hpp"
#include "events/verdict.hpp"
#include "failure/exception_text.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"
#include "running/section_runs.hpp"

namespace harness::impl {

namespace {

source_location declaration_of(const test_descriptor& test) {
  return {test.source_file.data(), static_cast<std::uint_least32_t>(test.span.start_line),
          static_cast<std::uint_least32_t>(test.span.start_column)};
}

/// What the body threw, told where the test's output goes and noted on the test.
body_end caught_from_body(const test_descriptor& test, test_context& context) {
  const caught_exception caught = classify_caught_exception();
  if (caught.is(signal_kind::skip)) {
    return {.ended = body_end::how::skipped,
            .returned_failure = {},
            .skip_reason = caught.as<test_skipped>().reason};
  }
  if (caught.is(signal_kind::failed_check)) {
    // Reported and noted when it was raised.
    context.stopped(caught.as<test_failure>().id);
  } else if (caught.is(signal_kind::print_failure)) {
    // The stream's error state would fail every later print of every test.
    std::cout.clear();
    std::cerr.clear();
    const auto& failed = caught.as<print_failure>();
    report_test_failure(context, failure_kind::check, print_failure_message(failed), failed.where,
                        &failed.backtrace, &failed.context);
  } else {
    report_test_failure(context, failure_kind::exception,
                        "uncaught exception of type " + current_exception_text(),
                        declaration_of(test), nullptr, nullptr);
  }
  return {};
}

body_end run_body(const test_descriptor& test, test_context& context, bool& unwound) {
  try {
    test_result result = test.function();
    if (!result.passed()) {
      context.note_failure(failure_kind::note, *result.failure_text, declaration_of(test));
      return {.ended = body_end::how::returned,
              .returned_failure = std::move(*result.failure_text),
              .skip_reason = {}};
    }
    return {};
  } catch (...) {
    unwound = true;
    return caught_from_body(test, context);
  }
}

}  // namespace

std::shared_ptr<test_context> new_test_context(const test_descriptor& test, bool capture,
                                               std::size_t output_limit) {
  auto context = std::make_shared<test_context>();
  context->output = captured_output(output_limit);
  context->test = &test;
  context->capturing = capture;
  context->backtraces = backtraces_enabled();
  return context;
}

test_record run_test(const std::shared_ptr<test_context>& context) {
  const test_descriptor& test = *context->test;
  // A test that recurses without end still gets its crash report.
  const platform::crash_stack crash_stack;

  const auto started = std::chrono::steady_clock::now();
  // Once per leaf section; a test ends when its helper threads have.
  const body_end body = run_per_section(context, run_body);
  const auto duration = std::chrono::steady_clock::now() - started;
  test_record record = judge(test, body, context->failures());
  record.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
  record.output = context->take_output();
  // A failed test's directory is kept for its reader, and named where its output goes: in an
  // isolated child that is the parent's pipe, so that both ways report it alike.
  if (const auto kept = settle_test_dir(*context, is_failure(record.result))) {
    if (context->capturing) {
      record.output += *kept;
    } else {
      (void)platform::write_all(platform::stream::standard_error, *kept);
    }
  }
  return record;
}

void add_harness_note(test_record& record, bool capture) {
  if (!is_failure(record.result) || record.message.empty()) {
    return;
  }
  // The note ends the captured output without a line end of its own: the report adds one after
  // every output block. Uncaptured, it goes where the test's own output went, as a line.
  const std::string note = "note: " + record.message;
  if (capture) {
    record.output += note;
  } else {
    write_failure_report(note + '\n');
  }
}

test_record execute_test(const test_descriptor& test, bool capture) {
  test_record record = run_test(new_test_context(test, capture));
  add_harness_note(record, capture);
  return record;
}

}  // namespace harness::impl
