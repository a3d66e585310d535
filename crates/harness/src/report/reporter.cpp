/*
 * Builds the reporter that matches the plan's format, handing it a copy of the settings it needs.
 * It also checks at compile time that each alternative of the `reporter` variant takes every event
 * and a run cut short. No format selects `logfile_reporter`, though the check covers it too.
 */
#include "report/reporter.hpp"

namespace harness::impl {

namespace {

/// Whether `Reporter` answers each of the events `Variant` holds and a run cut short.
template <class Reporter, class Variant>
struct answers_all;

template <class Reporter, class... Events>
struct answers_all<Reporter, std::variant<Events...>> {
  // `test_crashed` is exempt because `handle` turns it into a `cut_short_run`, which `value`
  // requires separately.
  template <class Event>
  static constexpr bool answers = std::is_same_v<Event, test_crashed> ||
                                  requires(Reporter& r, const Event& e, text::sink out) {
    r.on(e, out);
  };
  static constexpr bool value =
      (answers<Events> && ...) && requires(Reporter & r, const cut_short_run& run, text::sink out) {
    r.on(run, out);
  };
};

// The pointer serves only to deduce the variant's types, so passing null is fine: it is not read.
template <class... Reporters>
constexpr bool all_answer_all(const std::variant<Reporters...>* /*reporters*/) {
  return (answers_all<Reporters, event>::value && ...);
}

static_assert(all_answer_all(static_cast<const reporter*>(nullptr)),
              "every reporter answers every event type with an `on` overload");

}  // namespace

report_settings settings_of(const run_plan& plan) {
  return {.colour = plan.colour,
          .show_output = plan.show_output,
          .report_time = plan.report_time,
          .threads = plan.threads,
          .limits = plan.limits,
          .long_running_after = plan.long_running_after};
}

reporter make_reporter(const run_plan& plan) {
  const report_settings settings = settings_of(plan);
  switch (plan.format) {
    case report_format::terse:
      return terse_reporter{.settings = settings};
    case report_format::json:
      return json_reporter{.settings = settings};
    case report_format::junit:
      return junit_reporter{.settings = settings};
    // Breaking out to the return below means that a value outside the named formats also gets the
    // pretty reporter.
    case report_format::pretty:
      break;
  }
  return pretty_reporter{.settings = settings};
}

}  // namespace harness::impl
