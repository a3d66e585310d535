#include "running/execute.hpp"

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "capture/context.hpp"
#include "events/outcome_rules.hpp"
#include "failure/failure.hpp"
#include "harness/check.hpp"
#include "harness/thread.hpp"
#include "platform/platform.hpp"
#include "platform/process.hpp"

namespace harness::impl {

namespace {

/// How the body ended, before the should-fail expectation is applied.
struct body_result {
  bool failed = false;
  failure_kind kind = failure_kind::none;
  std::string failure_message{};         // the message of the failure report
  std::string harness_note{};            // a failure text the test function returned
  std::optional<std::string> skipped{};  // the reason, when the test skipped itself
};

std::string current_exception_type() {
#if __has_include(<cxxabi.h>)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    int status = 0;
    char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && plain != nullptr ? plain : type->name();
    std::free(plain);
    return name;
  }
#endif
  return "unknown type";
}

source_location declaration_of(const test_descriptor& test) {
  return {test.source_file.data(), static_cast<std::uint_least32_t>(test.span.start_line),
          static_cast<std::uint_least32_t>(test.span.start_column)};
}

void report(const test_descriptor& test, const source_location& where, std::string_view message,
            const std::vector<std::string>* backtrace) {
  write_failure_report(
      failure_report(test.name, platform::current_thread_id(), where, message, backtrace));
}

body_result run_body(const test_descriptor& test) {
  try {
    test_result result = test.function();
    if (!result.passed()) {
      return {.failed = true,
              .kind = failure_kind::note,
              .failure_message = *result.failure_text,
              .harness_note = *result.failure_text};
    }
    return {};
  } catch (const test_skipped& skip) {
    body_result skipped;
    skipped.skipped = skip.reason;
    return skipped;
  } catch (const test_failure& failure) {
    report(test, failure.where, failure.message, &failure.backtrace);
    return {.failed = true, .kind = failure_kind::check, .failure_message = failure.message};
  } catch (const print_failure& failed) {
    // The stream's error state would fail every later print of every test.
    std::cout.clear();
    std::cerr.clear();
    const test_failure failure = failure_of(failed);
    report(test, failure.where, failure.message, &failure.backtrace);
    return {.failed = true, .kind = failure_kind::check, .failure_message = failure.message};
  } catch (const std::exception& error) {
    std::string message =
        "uncaught exception of type " + current_exception_type() + ": " + error.what();
    report(test, declaration_of(test), message, nullptr);
    return {.failed = true, .kind = failure_kind::exception, .failure_message = std::move(message)};
  } catch (...) {
    std::string message = "uncaught exception of type " + current_exception_type();
    report(test, declaration_of(test), message, nullptr);
    return {.failed = true, .kind = failure_kind::exception, .failure_message = std::move(message)};
  }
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
    body = run_body(test);
  }
  const auto duration = std::chrono::steady_clock::now() - started;
  {
    std::lock_guard lock(context->mutex);
    body.failed = body.failed || context->helper_failed;
  }

  test_record record;
  record.test = &test;
  record.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(duration);
  if (body.skipped && !body.failed) {
    record.result = outcome::ignored;
    record.message = std::move(*body.skipped);
  } else if (test.should_fail.expected) {
    if (!body.failed) {
      record.result = outcome::failed;
      record.message = "test did not fail as expected";
    } else if (body.failure_message.find(test.should_fail.text) == std::string::npos) {
      record.result = outcome::failed;
      record.message = "failure message did not contain the expected text\n  failure message: " +
                       quoted(body.failure_message) +
                       "\n    expected text: " + quoted(test.should_fail.text);
    }
  } else if (body.failed) {
    record.result = outcome::failed;
    record.message = std::move(body.harness_note);
  }
  if (record.result == outcome::failed) {
    const bool harness_verdict = test.should_fail.expected;
    // A failure reported only from a helper thread counts as a failed check.
    record.failure = harness_verdict                   ? failure_kind::note
                     : body.kind == failure_kind::none ? failure_kind::check
                                                       : body.kind;
    record.failure_message = harness_verdict ? record.message : std::move(body.failure_message);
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
