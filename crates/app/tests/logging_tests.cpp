// The log writer's integration tests: five cases against real directories, and their fixtures.

#include <filesystem>
#include <string>
#include <string_view>

#include <brenvok/logging.hpp>
#include "harness/harness.hpp"
#include "support/test_files.hpp"

namespace fs = std::filesystem;
using app::logging::LogConfig;
using app::logging::write_log_line;
namespace support = app::test_support;

/// <user's temporary directory>/brenvok_logging_tests/<name>, with any leftover of an earlier run
/// removed (links are never followed); the directory itself is not created.
static fs::path scratch_dir(std::string_view name) {
  // The root's name is shared with the tests that run this program several times at once: they
  // lock it through a holder process and look under it for the directories named here. Changing
  // the root, a directory name or a written line means changing their expectations too.
  return harness::unwrap(support::fresh_scratch_dir("brenvok_logging_tests", name));
}

// 1024 bytes is far above the few bytes that the tests using this config write, so none of them
// rotates.
static LogConfig standard_config() {
  return LogConfig{.max_files = 3, .max_bytes = 1024, .mirror_to_console = false};
}

// The directory does not exist yet, so this covers its creation too. Another suite starts this
// test by its exact name and searches the output for that name, so a rename has to be made there
// as well.
HARNESS_TEST(write_log_line_creates_file_and_appends_content) {
  const fs::path dir = scratch_dir("creates_file");
  const LogConfig config = standard_config();

  const fs::path path = harness::unwrap(write_log_line(dir, config, "hello from test"));

  harness::check(support::exists(path), "log file should exist after first write");
  const std::string content = harness::unwrap(support::read_text(path));
  // A substring is enough to show that the line arrived; the line feed after it is not checked
  // here.
  harness::check(content.find("hello from test") != std::string::npos, [&] {
    return "log file should contain written line, got: " + harness::quoted(content);
  });
}

// A second call that truncated the file instead of appending would lose the first line.
HARNESS_TEST(write_log_line_appends_multiple_lines_to_same_file) {
  const fs::path dir = scratch_dir("appends_lines");
  const LogConfig config = standard_config();

  harness::unwrap(write_log_line(dir, config, "line one"));
  harness::unwrap(write_log_line(dir, config, "line two"));

  const std::string content = harness::unwrap(support::read_text(dir / "brenvok.log"));
  harness::check(content.find("line one") != std::string::npos, "first line should be present");
  harness::check(content.find("line two") != std::string::npos, "second line should be present");
}

// The test plants a full active file itself, so one call is enough to cause the rotation.
HARNESS_TEST(rotation_triggers_when_active_log_reaches_max_bytes) {
  const fs::path dir = scratch_dir("rotation_triggers");
  const LogConfig config{.max_files = 3, .max_bytes = 64, .mirror_to_console = false};
  const fs::path active = dir / "brenvok.log";
  // Needed because the filler is written before write_log_line has had a chance to create the
  // directory.
  harness::unwrap(support::create_directories(dir));
  // The threshold is inclusive: 64 bytes rotate, while 63 would still be appended to.
  const std::string filler(64, 'x');  // exactly max_bytes
  harness::unwrap(support::write_text(active, filler));

  harness::unwrap(write_log_line(dir, config, "trigger rotation"));

  const fs::path rotated = dir / "brenvok.log.1";
  harness::check(support::exists(rotated), "brenvok.log.1 should exist after rotation");
  const std::string rotated_content = harness::unwrap(support::read_text(rotated));
  harness::check(rotated_content.find(filler) != std::string::npos,
                 "rotated file should hold the pre-rotation content");
  const std::string active_content = harness::unwrap(support::read_text(active));
  harness::check(active_content.find("trigger rotation") != std::string::npos,
                 "active log should contain the line written after rotation");
  // Tells a move from a copy: if the old content were also left in the active file, the checks
  // above would still pass.
  harness::check(active_content.find(filler) == std::string::npos,
                 "active log should not contain the pre-rotation filler after rotation");
}

// With max_files 2 and both archives present, one rotation moves archive 1 to 2 and the active
// file to 1, and the former archive 2 is lost.
HARNESS_TEST(rotation_removes_oldest_file_when_max_files_exceeded) {
  const fs::path dir = scratch_dir("max_files_limit");
  const LogConfig config{.max_files = 2, .max_bytes = 16, .mirror_to_console = false};
  harness::unwrap(support::create_directories(dir));
  // The two archives have different contents, so the test can tell which one survives in slot 2.
  harness::unwrap(support::write_text(dir / "brenvok.log.1", "archive-1"));
  harness::unwrap(support::write_text(dir / "brenvok.log.2", "archive-2"));
  // Sixteen bytes equal max_bytes, so the next call rotates.
  harness::unwrap(support::write_text(dir / "brenvok.log", std::string(16, 'x')));

  harness::unwrap(write_log_line(dir, config, "new entry after full archives"));

  harness::check(!support::exists(dir / "brenvok.log.3"),
                 "overflow file brenvok.log.3 must not exist — rotate_logs should have removed it");
  harness::check(support::exists(dir / "brenvok.log.1"),
                 "brenvok.log.1 should exist (former active log)");
  harness::check(support::exists(dir / "brenvok.log.2"), "brenvok.log.2 should exist (former .1)");
  // Existence alone would not prove the shift, because a brenvok.log.2 was there from the start;
  // its content must now be "archive-1" and not "archive-2".
  const std::string second = harness::unwrap(support::read_text(dir / "brenvok.log.2"));
  harness::check(second.find("archive-1") != std::string::npos,
                 "brenvok.log.2 should hold what was previously in brenvok.log.1");
}

// Separate directories keep the two settings apart, so neither write can stand in for the other.
HARNESS_TEST(file_write_succeeds_regardless_of_mirror_to_console_setting) {
  const fs::path dir_on = scratch_dir("mirror_on");
  const fs::path dir_off = scratch_dir("mirror_off");
  const LogConfig config_on{.max_files = 3, .max_bytes = 1024, .mirror_to_console = true};
  const LogConfig config_off{.max_files = 3, .max_bytes = 1024, .mirror_to_console = false};

  // This call also prints its line on the test program's own standard output, among the harness's
  // messages; that output is not checked here.
  harness::unwrap(write_log_line(dir_on, config_on, "console on"));
  harness::unwrap(write_log_line(dir_off, config_off, "console off"));

  const std::string content_on = harness::unwrap(support::read_text(dir_on / "brenvok.log"));
  const std::string content_off = harness::unwrap(support::read_text(dir_off / "brenvok.log"));
  harness::check(content_on.find("console on") != std::string::npos,
                 "file must be written when mirror_to_console is true");
  harness::check(content_off.find("console off") != std::string::npos,
                 "file must be written when mirror_to_console is false");
}

HARNESS_MAIN()
