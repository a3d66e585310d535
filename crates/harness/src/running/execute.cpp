#include "running/execute.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>

#include "capture/context.hpp"
#include "events/outcome_rules.hpp"
#include "failure/exception_text.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace harness::impl {

namespace {

/// How the body ended, before the failures recorded on the test's threads are added.
struct body_result {
  std::string harness_note{};            // a failure text the test function returned
  std::optional<std::string> skipped{};  // the reason, when the test skipped itself
};

source_location declaration_of(const test_descriptor& test) {
  return {test.source_file.data(), static_cast<std::uint_least32_t>(test.span.start_line),
          static_cast<std::uint_least32_t>(test.span.start_column)};
}

/// Reports a failure that the harness caught on the test's thread and records it on the test.
void report(test_context& context, const source_location& where, std::string_view message,
            const std::vector<std::string>* backtrace, const std::vector<std::string>* lines,
            failure_kind kind) {
  write_failure_report(failure_report(context.test->name, platform::current_thread_id(), where,
                                      message, backtrace, lines));
  context.record_failure(message, kind);
}

body_result run_body(const test_descriptor& test, test_context& context) {
  try {
    test_result result = test.function();
    if (!result.passed()) {
      context.record_failure(*result.failure_text, failure_kind::note);
      return {.harness_note = *result.failure_text};
    }
    return {};
  } catch (const test_skipped& skip) {
    return {.skipped = skip.reason};
  } catch (const test_failure& failure) {
    // Reported and recorded when it was raised.
    context.stopped(failure.id);
    return {};
  } catch (const print_failure& failed) {
    // The stream's error state would fail every later print of every test.
    std::cout.clear();
    std::cerr.clear();
    const test_failure failure = failure_of(failed);
    report(context, failure.where, failure.message, &failure.backtrace, &failed.context,
           failure_kind::check);
    return {};
  } catch (...) {
    report(context, declaration_of(test), "uncaught exception of type " + current_exception_text(),
           nullptr, nullptr, failure_kind::exception);
    return {};
  }
}

std::string location_text(const source_location& where) {
  return platform::native_path(where.file) + ':' + std::to_string(where.line);
}

}  // namespace

std::shared_ptr<test_context> new_test_context(const test_descriptor& test, bool capture) {
  auto context = std::make_shared<test_context>();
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
  body_result body;
  {
    adopted_context scope(context);
    body = run_body(test, *context);
  }
  // A test ends when its helper threads have: a failure on one cannot come after the verdict.
  context->wait_for_helpers();
  const auto duration = std::chrono::steady_clock::now() - started;
  const recorded_failures failures = context->failures();

  test_record record;
  record.test = &test;
  record.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
  if (body.skipped && !failures.failed) {
    record.result = outcome::ignored;
    record.message = std::move(*body.skipped);
  } else if (test.should_fail.expected) {
    if (!failures.failed) {
      record.result = outcome::failed;
      record.message = "test did not fail as expected";
    } else if (failures.first_message.find(test.should_fail.text) == std::string::npos) {
      record.result = outcome::failed;
      record.message = "failure message did not contain the expected text\n  failure message: " +
                       quoted(failures.first_message) +
                       "\n    expected text: " + quoted(test.should_fail.text);
    }
  } else if (failures.failed) {
    record.result = outcome::failed;
    record.message = std::move(body.harness_note);
    if (failures.swallowed) {
      record.message += (record.message.empty() ? "" : "\n") + std::string("the failure at ") +
                        location_text(*failures.swallowed) +
                        " was caught by the test's own code, which went on; a failed check "
                        "fails its test all the same";
    }
  }
  if (record.result == outcome::failed) {
    const bool harness_verdict = test.should_fail.expected;
    record.failure = harness_verdict ? failure_kind::note : failures.first_kind;
    record.failure_message = harness_verdict ? record.message : failures.first_message;
  }
  record.output = context->take_output();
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
