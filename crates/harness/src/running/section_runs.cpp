#include "running/section_runs.hpp"

#include <string>
#include <utility>

#include "capture/sections.hpp"

namespace harness::impl {

namespace {

void add_run(body_end& all, body_end run, const std::string& section) {
  if (run.ended == body_end::how::skipped && all.ended != body_end::how::skipped) {
    all.ended = body_end::how::skipped;
    all.skip_reason = std::move(run.skip_reason);
    if (!section.empty()) {
      all.skip_reason += " (section: " + section + ")";
    }
  }
  if (all.returned_failure.empty()) {
    all.returned_failure = std::move(run.returned_failure);
  }
}

}  // namespace

body_end run_per_section(const std::shared_ptr<test_context>& context, body_run run_once) {
  body_end all;
  bool again = true;
  while (again) {
    bool unwound = false;
    body_end run;
    {
      adopted_context scope(context);
      begin_section_run(context->sections);
      context->set_section_path({});
      run = run_once(*context->test, *context, unwound);
    }
    // A run ends when its helper threads have: a failure on one belongs to its run, and cannot
    // come after the verdict.
    context->wait_for_helpers();
    // The path the run was in when an exception ended it.
    add_run(all, std::move(run), unwound ? context->section_path() : std::string());
    again = end_section_run(context->sections, unwound);
  }
  return all;
}

}  // namespace harness::impl
