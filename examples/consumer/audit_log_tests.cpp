// The installed log writer, used by another project's code and tested on the installed harness.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <brenvok/logging.hpp>
#include "harness/harness.hpp"
#include "harness/test_dir.hpp"

namespace {

// What this project builds on the log writer: one audit line per login.
app::logging::io_result<std::filesystem::path> record_login(const std::filesystem::path& dir,
                                                            const std::string& user) {
  const app::logging::LogConfig config{
      .max_files = 2, .max_bytes = 4096, .mirror_to_console = false};
  return app::logging::write_log_line(dir, config, "login " + user);
}

}  // namespace

// Example: a directory per test
HARNESS_TEST(logins_are_appended_to_the_audit_log) {
  const std::filesystem::path dir = harness::test_dir();  // removed when the test passes
  harness::unwrap(record_login(dir, "ada"));
  const auto path = harness::unwrap(record_login(dir, "grace"));
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  harness::check(content.str() == "login ada\nlogin grace\n",
                 [&] { return "audit log holds " + harness::quoted(content.str()); });
}
// End

HARNESS_MAIN()
