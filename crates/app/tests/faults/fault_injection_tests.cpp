// Every watched file-system call of write_log_line and rotate_logs fails in turn: for N = 1, 2,
// 3, ... the N-th call fails (once, or from then on), until a run completes without reaching the
// fault. Each run is checked against the model of the log writer's steps.

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "harness/harness.hpp"
#include "probe_run.hpp"
#include "scenarios.hpp"

namespace fault_suite {
namespace {

const int injected_errors[] = {ENOSPC, EIO, EACCES, EXDEV, EMFILE};
constexpr long most_calls = 200;  // far above any scenario's count: a loop that never ends fails

/// Fails call N = 1, 2, ... of `plan.ops` until a run does not reach the fault; returns the
/// summary lines.
std::vector<std::string> sweep(const scenario& s, fault_plan plan, const std::string& label) {
  const workspace space = make_workspace(std::string(s.name) + "-" + label);
  std::vector<std::string> summary;
  for (long n = 1;; ++n) {
    harness::check_le(n, most_calls,
                      std::string(s.name) + " " + label + ": calls that reach the fault");
    plan.fail_at = n;
    const real_outcome real = run_probe(space, s, {shim_environment(space, plan), {}, {}});
    const model_outcome model = run_model(s, plan);
    const std::string context = std::string(s.name) + " " + label + " N=" + std::to_string(n);
    check_against_model(real, model, plan, true, context);
    if (!fault_reached(real)) {
      summary.push_back(label + " N=" + std::to_string(n) + ": fault not reached, " +
                        result_text(real));
      remove_workspace(space);
      return summary;
    }
    summary.push_back(label + " N=" + std::to_string(n) + ": " + faulted_call(real.trace) + " -> " +
                      result_text(real) + ", leaves " + render(real.after));
  }
}

/// Every call of every scenario fails in turn, with each error, once or from then on.
void sweep_every_call(const std::vector<scenario>& scenarios, bool persistent) {
  for (const scenario& s : scenarios) {
    std::cout << s.name << ":\n";
    for (const int error : injected_errors) {
      fault_plan plan;
      plan.ops = every_fs_op;
      plan.error = error;
      plan.persistent = persistent;
      const std::string label = errno_name(error) + (persistent ? "-persistent" : "-once");
      for (const std::string& line : sweep(s, plan, label)) {
        std::cout << "  " << line << '\n';
      }
    }
  }
}

}  // namespace

HARNESS_TEST(every_call_of_a_plain_write_fails_once_in_turn) {
  sweep_every_call(plain_writes(), false);
}

HARNESS_TEST(every_call_of_a_plain_write_fails_from_then_on_in_turn) {
  sweep_every_call(plain_writes(), true);
}

HARNESS_TEST(every_call_of_a_rotating_write_fails_once_in_turn) {
  sweep_every_call(rotating_writes(), false);
}

HARNESS_TEST(every_call_of_a_rotating_write_fails_from_then_on_in_turn) {
  sweep_every_call(rotating_writes(), true);
}

HARNESS_TEST(every_call_of_rotate_logs_fails_once_in_turn) {
  sweep_every_call(direct_rotations(), false);
}

HARNESS_TEST(every_call_of_rotate_logs_fails_from_then_on_in_turn) {
  sweep_every_call(direct_rotations(), true);
}

// A write that passes only part of its bytes is continued until the whole text is in the file;
// one that passes nothing ends the call with write_zero instead of looping.
HARNESS_TEST(short_writes_are_continued_to_the_full_text) {
  struct short_case {
    std::string label;
    long passed;
    bool persistent;
  };
  const short_case cases[] = {
      {"one-byte-once", 1, false},
      {"one-byte-persistent", 1, true},
      {"three-bytes-persistent", 3, true},
      {"nothing-once", 0, false},
  };
  std::vector<scenario> scenarios = plain_writes();
  scenarios.push_back(rotating_writes().back());
  for (const scenario& s : scenarios) {
    std::cout << s.name << ":\n";
    for (const short_case& c : cases) {
      fault_plan plan;
      plan.ops = {fs_op::write};
      plan.persistent = c.persistent;
      plan.short_write = c.passed;
      for (const std::string& line : sweep(s, plan, "short-" + c.label)) {
        std::cout << "  " << line << '\n';
      }
    }
  }
}

// Creating the directory tree once took a parent whose metadata could not be read for a missing
// one, and returned the child's mkdir error (not_found) in place of the parent's.
HARNESS_TEST(a_failed_check_of_a_parent_directory_is_the_error_returned) {
  struct parent_case {
    std::string label;
    long fail_at;  // among the stat calls: 1 is logs/nested, 2 is logs, 3 is the root
    int error;
  };
  const parent_case cases[] = {
      {"parent-EIO", 2, EIO},
      {"parent-EACCES", 2, EACCES},
      {"grandparent-EIO", 3, EIO},
  };
  const scenario fresh = scenario_named("write_into_a_fresh_directory");
  for (const parent_case& c : cases) {
    const workspace space = make_workspace("parent_check-" + c.label);
    fault_plan plan;
    plan.ops = {fs_op::stat};
    plan.fail_at = c.fail_at;
    plan.error = c.error;
    const real_outcome real = run_probe(space, fresh, {shim_environment(space, plan), {}, {}});
    const harness::context here(c.label);
    harness::check_eq(result_text(real),
                      std::string(expected_kind(c.error)) + " " + std::to_string(c.error));
    harness::check_eq(real.after, fresh.before, "the tree is left as it was");
    check_against_model(real, run_model(fresh, plan), plan, true, c.label);
    remove_workspace(space);
  }
}

}  // namespace fault_suite

namespace fault_suite {

// An existence check that failed for another reason than absence once let the next move overwrite
// the archive it could not see. Every stat of a rotation, failed once: the rotation may stop, but
// the contents a completed rotation keeps (A, B, C) must all still be there.
HARNESS_TEST(a_failed_existence_check_never_loses_an_archive) {
  const scenario rotation = scenario_named("rotate_logs_with_max_files_3");
  for (long fail_at = 1;; ++fail_at) {
    const std::string label = "stat-" + std::to_string(fail_at);
    const workspace space = make_workspace("existence_check-" + label);
    fault_plan plan;
    plan.ops = {fs_op::stat};
    plan.fail_at = fail_at;
    plan.error = EIO;
    const real_outcome real = run_probe(space, rotation, {shim_environment(space, plan), {}, {}});
    remove_workspace(space);
    // Stopped or completed, the rotation has lost none of what it keeps.
    for (const char* kept : {"A", "B", "C"}) {
      const bool found = std::any_of(real.after.files.begin(), real.after.files.end(),
                                     [&](const auto& file) { return file.second == kept; });
      harness::check(
          found, label + ": archive " + kept + " was lost; the tree became " + render(real.after));
    }
    if (real.ok) {
      break;  // the rotation ran to its end without reaching the fault
    }
    harness::check_eq(real.os_code, EIO, label);
  }
}

}  // namespace fault_suite
