/*
 * Picks the reporter for the plan's format, falling back to pretty; the reporter keeps a pointer
 * to the plan, which must outlive it.
 */
#include "report/reporter.hpp"

namespace harness::impl {

reporter make_reporter(const run_plan& plan) {
  switch (plan.format) {
    case report_format::terse:
      return terse_reporter{.plan = &plan};
    case report_format::json:
      return json_reporter{.plan = &plan};
    case report_format::junit:
      return junit_reporter{.plan = &plan};
    case report_format::pretty:
      break;
  }
  return pretty_reporter{.plan = &plan};
}

}  // namespace harness::impl
