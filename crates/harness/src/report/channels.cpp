#include "report/channels.hpp"

#include <string>
#include <string_view>

#include "harness/check.hpp"
#include "platform/os_error_text.hpp"
#include "platform/platform.hpp"

namespace harness::impl {

namespace {

/// A channel writing to a new file at `path`.
result<channel> file_channel(reporter format, const std::string& path, std::string_view what) {
  auto created = platform::create_file(path);
  if (!created) {
    // The same shape as a report file that cannot be written later on.
    return plain_error("cannot create the " + std::string(what) + " " + harness::quoted(path) +
                       ": " + platform::describe(created.error()));
  }
  return channel{
      .format = std::move(format), .file = {*created, file_closer{}}, .path = path, .what = what};
}

}  // namespace

channel console_channel(const run_plan& plan) {
  return channel{.format = make_reporter(plan)};
}

result<std::vector<channel>> open_channels(const run_plan& plan) {
  std::vector<channel> channels;
  channels.push_back(console_channel(plan));
  if (plan.logfile) {
    (void)platform::write_all(platform::stream::standard_error,
                              "warning: `--logfile` is deprecated");
    HARNESS_ASSIGN_OR_RETURN(channel logfile,
                             file_channel(logfile_reporter{}, *plan.logfile, "log file"));
    channels.push_back(std::move(logfile));
  }
  if (plan.junit_file) {
    // A second channel: the console report stays as the plan's format makes it.
    HARNESS_ASSIGN_OR_RETURN(
        channel junit, file_channel(junit_reporter{.settings = settings_of(plan)}, *plan.junit_file,
                                    "JUnit report"));
    channels.push_back(std::move(junit));
  }
  return channels;
}

}  // namespace harness::impl
