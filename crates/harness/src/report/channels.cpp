#include "report/channels.hpp"

#include <string>
#include <string_view>
#include <variant>

#include "harness/check.hpp"
#include "platform/platform.hpp"
#include "text/os_error.hpp"

namespace harness::impl {

namespace {

/// A channel writing to a new file at `path`; nothing, after reporting why, when it cannot be
/// created.
std::optional<channel> file_channel(reporter format, const std::string& path,
                                    std::string_view what) {
  auto created = platform::create_file(path);
  if (const auto* error = std::get_if<platform::os_error>(&created)) {
    // The same shape as a report file that cannot be written later on.
    (void)platform::write_all(platform::stream::standard_error,
                              "error: cannot create the " + std::string(what) + " " +
                                  harness::quoted(path) + ": " + text::describe(*error) + "\n");
    return std::nullopt;
  }
  return channel{.format = std::move(format),
                 .file = {std::get<std::FILE*>(created), file_closer{}},
                 .path = path,
                 .what = what};
}

}  // namespace

channel console_channel(const run_plan& plan) {
  return channel{.format = make_reporter(plan)};
}

std::optional<std::vector<channel>> open_channels(const run_plan& plan) {
  std::vector<channel> channels;
  channels.push_back(console_channel(plan));
  if (plan.logfile) {
    (void)platform::write_all(platform::stream::standard_error,
                              "warning: `--logfile` is deprecated");
    auto logfile = file_channel(logfile_reporter{}, *plan.logfile, "log file");
    if (!logfile) {
      return std::nullopt;
    }
    channels.push_back(std::move(*logfile));
  }
  if (plan.junit_file) {
    // A second channel: the console report stays as the plan's format makes it.
    auto junit = file_channel(junit_reporter{.settings = settings_of(plan)}, *plan.junit_file,
                              "JUnit report");
    if (!junit) {
      return std::nullopt;
    }
    channels.push_back(std::move(*junit));
  }
  return channels;
}

}  // namespace harness::impl
