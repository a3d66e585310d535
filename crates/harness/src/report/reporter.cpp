#include "report/reporter.hpp"

#include "report/crash_completion.hpp"

namespace harness::impl {

reporter make_reporter(report_format format, const report_settings& settings) {
  switch (format) {
    case report_format::terse:
      return terse_reporter{.settings = settings};
    case report_format::json:
      return json_reporter{.settings = settings};
    case report_format::junit:
      return junit_reporter{.settings = settings};
    case report_format::pretty:
      break;
  }
  return pretty_reporter{.settings = settings};
}

}  // namespace harness::impl

namespace harness::impl {

std::string crash_completion_text(const reporter& from, const test_descriptor& crashed,
                                  const std::string& output) {
  const test_record record{&crashed, outcome::failed, std::string(crash_message), output, {}};
  if (const auto* json = std::get_if<json_reporter>(&from)) {
    return json_crash_completion(*json, record);
  }
  if (const auto* junit = std::get_if<junit_reporter>(&from)) {
    return junit_crash_completion(*junit, record);
  }
  // The console formats have nothing to complete: the captured output goes out as it is.
  return {};
}

}  // namespace harness::impl
