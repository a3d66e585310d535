/*
 * Judges a death check from the parent's side: the callable runs in a child process, and the
 * child's result channel together with the way it ended decides whether the check holds.
 * run_death_check numbers the check and, when death_turn_of says so, starts the child. make_out
 * turns the child's end into a death_seen, as_expected compares that with the expectation, and
 * failure_message words a mismatch. The channel carries marker lines built with the child's token
 * around the callable's standard error, which is the return value when the check holds.
 */
#include "running/death.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "capture/captured_output.hpp"
#include "capture/test_state.hpp"
#include "harness/check.hpp"
#include "platform/process.hpp"
#include "running/isolated.hpp"

namespace harness::impl {

namespace {

// Of the child's standard output, and of its standard error before the check, only what helps to
// tell why it never came to the check is kept.
constexpr std::size_t kept_child_output = 16 * 1024;

/// How the child ended, as the parent makes it out.
struct death_seen {
  // `lost` is the default and stays when the child was not started or its end fits no other case;
  // it meets no expectation.
  enum class how : unsigned char { exited, crashed, returned, threw, unreached, lost };
  how ended = how::lost;
  int status = 0;             // with `exited`
  std::string description{};  // "exited with status 0", "was terminated by signal 6 (SIGABRT)"
  std::string standard_error{};
};

// Cuts the suffix off only when the text ends with it, so a false return leaves the text untouched
// for the next marker to be tried.
bool take_suffix(std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size() ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix.data(), suffix.size()) != 0) {
    return false;
  }
  text.erase(text.size() - suffix.size());
  return true;
}

death_seen make_out(const platform::child_end& end, std::uint64_t token) {
  using how = death_seen::how;
  death_seen seen;
  const std::string reached = death_marker_line(death_marker::reached, token);
  if (end.ended == platform::child_end::how::not_started) {
    seen.description = "could not be run: " + end.start_error;
    return seen;
  }
  // A result shorter than the marker, even an empty one, also compares unequal, so a child that
  // died early lands here.
  if (end.result.compare(0, reached.size(), reached) != 0) {
    seen.ended = how::unreached;
    seen.description =
        end.result == death_marker_line(death_marker::unreached, token)
            ? std::string("the test ended before it came to this check")
            : "the child " + platform::describe_child_end(end) + " before it came to this check";
    return seen;
  }
  seen.standard_error = end.result.substr(reached.size());
  // The markers are tried before the process's own end: after `returned` or `threw` the child
  // still exits with failure_exit_status, which would otherwise pass for an exit made by the
  // callable.
  if (take_suffix(seen.standard_error, death_marker_line(death_marker::returned, token))) {
    seen.ended = how::returned;
    seen.description = "returned";
  } else if (take_suffix(seen.standard_error, death_marker_line(death_marker::threw, token))) {
    seen.ended = how::threw;
    seen.description = "threw an exception";
  } else if (take_suffix(seen.standard_error, death_marker_line(death_marker::aborted, token))) {
    // die_here hands this marker to plain_crashes, so an abort() counts as a crash whatever end
    // the system reports for the process.
    seen.ended = how::crashed;
    seen.description = "was terminated by abort()";
  } else if (end.ended == platform::child_end::how::exited) {
    seen.ended = how::exited;
    seen.status = static_cast<int>(end.code);
    seen.description = "exited with status " + std::to_string(end.code);
  } else if (end.ended == platform::child_end::how::signalled ||
             end.ended == platform::child_end::how::exception) {
    seen.ended = how::crashed;
    seen.description = "was " + platform::describe_child_end(end);
  } else {
    seen.description = "was " + platform::describe_child_end(end);
  }
  return seen;
}

// A callable that returns or throws meets neither expectation, although its child process does
// exit with a status.
bool as_expected(const death_seen& seen, death_expectation expected) {
  return expected.crash ? seen.ended == death_seen::how::crashed
                        : seen.ended == death_seen::how::exited && seen.status == expected.status;
}

std::string failure_message(const death_seen& seen, death_expectation expected,
                            std::string output) {
  std::string message = expected.crash ? std::string("expected the callable to crash")
                                       : "expected the callable to exit with status " +
                                             std::to_string(expected.status);
  if (seen.ended == death_seen::how::unreached || seen.ended == death_seen::how::lost) {
    // The callable never started, so there is no standard error of its own to quote; the child's
    // captured output is shown instead.
    message += "; it did not run: " + seen.description;
    if (!output.empty()) {
      message += "\nthe child's output:\n" +
                 output.substr(0, output.size() - (output.back() == '\n' ? 1 : 0));
    }
    return message;
  }
  message += "; it " + seen.description;
  if (seen.standard_error.empty()) {
    return message + "\nits standard error was empty";
  }
  // The report ends the message with a line end of its own.
  const std::string_view error = seen.standard_error;
  return message + "\nits standard error:\n" +
         std::string(error.substr(0, error.size() - (error.back() == '\n' ? 1 : 0)));
}

}  // namespace

std::string run_death_check(death_callable callable, death_expectation expected,
                            source_location where) {
  test_context* test = thread_test_context();
  if (test == nullptr || test->test == nullptr) {
    raise_failure("a death check runs only in a test: its child runs that test again", where);
  }
  // fetch_add gives the old count, so a test's first check is 1. The child counts the same way
  // while it runs the test again: serving check 2, it passes by 1, runs 2 here, and starts a
  // further child for a check 3 met inside the callable.
  const std::uint64_t index = test->death_checks.fetch_add(1) + 1;
  switch (death_turn_of(index)) {
    case death_turn::pass_by:
      // The callable is not run for an earlier check; the test just goes on with empty text.
      return {};
    case death_turn::run_here:
      die_here(callable);
    case death_turn::start_child:
      break;
  }
  const std::uint64_t token = new_child_token();
  captured_output output(kept_child_output);
  const platform::child_request request{
      .environment = {std::string(death_check_variable) + '=' + std::to_string(index)},
      .channel_entry =
          [test, token](std::uint64_t channel) {
            // The check's index travels in the environment entry above, while death_check in this
            // role stays 0.
            return child_role_entry({.result_channel = channel,
                                     .backtrace_note_pending = false,
                                     .token = token,
                                     .test = std::string(test->test->name),
                                     .death_check = 0});
          },
      .capture_output = true,
      .output_sink = [&output](std::string_view bytes) { output.append(bytes); },
      .deadline = {},
  };
  death_seen seen = make_out(platform::run_child(request), token);
  if (!as_expected(seen, expected)) {
    raise_failure(failure_message(seen, expected, output.take()), where);
  }
  // A member of a local is not moved implicitly on return; without std::move the text would be
  // copied.
  return std::move(seen.standard_error);
}

}  // namespace harness::impl
