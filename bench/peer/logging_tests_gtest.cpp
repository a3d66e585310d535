// The five tests of the log writer (crates/app/tests/logging_tests.cpp) written for GoogleTest,
// with the same bodies and scratch directories, so that the two frameworks run the same work.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include <brenvok/logging.hpp>
#include "support/test_files.hpp"

namespace {

namespace fs = std::filesystem;
using app::logging::LogConfig;
using app::logging::write_log_line;
namespace support = app::test_support;

/// Success, or a failure that shows the error as harness::unwrap does.
template <class Result>
::testing::AssertionResult succeeded(const Result& result) {
  // describe is found through the namespace of its io_error argument, so it needs no
  // using-declaration here.
  if (result.has_value()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "unexpected error: " << describe(result.error());
}

// GoogleTest's fatal assertions return from the function they are written in, so the fixtures'
// results are checked in the test bodies themselves.
#define ASSERT_OK(expression) ASSERT_TRUE(succeeded(expression))

/// <user's temporary directory>/brenvok_logging_tests/<name>, emptied, as logging_tests has it.
support::io_result<fs::path> scratch_dir(std::string_view name) {
  // Each caller passes a name of its own, so no test sees the files of another.
  return support::fresh_scratch_dir("brenvok_logging_tests", name);
}

LogConfig standard_config() {
  // The lines written with these settings are a few bytes long, far below 1024, so no rotation
  // gets in the way of tests that only look at appending.
  return LogConfig{.max_files = 3, .max_bytes = 1024, .mirror_to_console = false};
}

TEST(logging, write_log_line_creates_file_and_appends_content) {
  const auto dir = scratch_dir("creates_file");
  // This check has to come before *dir: dereferencing a result that holds an error goes through a
  // null pointer. The same order holds for every result in these tests.
  ASSERT_OK(dir);
  const LogConfig config = standard_config();

  const auto path = write_log_line(*dir, config, "hello from test");
  ASSERT_OK(path);

  ASSERT_TRUE(support::exists(*path)) << "log file should exist after first write";
  const auto content = support::read_text(*path);
  ASSERT_OK(content);
  // A search instead of a comparison for equality leaves room for the line feed that follows the
  // text.
  EXPECT_NE(content->find("hello from test"), std::string::npos)
      << "log file should contain written line, got: " << *content;
}

TEST(logging, write_log_line_appends_multiple_lines_to_same_file) {
  const auto dir = scratch_dir("appends_lines");
  ASSERT_OK(dir);
  const LogConfig config = standard_config();

  // Each call opens with the same directory and settings, so the second must add to what the first
  // left; finding both texts afterwards shows that the file was not truncated in between.
  ASSERT_OK(write_log_line(*dir, config, "line one"));
  ASSERT_OK(write_log_line(*dir, config, "line two"));

  const auto content = support::read_text(*dir / "brenvok.log");
  ASSERT_OK(content);
  EXPECT_NE(content->find("line one"), std::string::npos) << "first line should be present";
  EXPECT_NE(content->find("line two"), std::string::npos) << "second line should be present";
}

TEST(logging, rotation_triggers_when_active_log_reaches_max_bytes) {
  const auto dir = scratch_dir("rotation_triggers");
  ASSERT_OK(dir);
  const LogConfig config{.max_files = 3, .max_bytes = 64, .mirror_to_console = false};
  const fs::path active = *dir / "brenvok.log";
  ASSERT_OK(support::create_directories(*dir));
  // The limit counts as reached at equality, so 64 bytes against max_bytes 64 is the smallest file
  // that must rotate. A writer that compared with "greater than" would append here and fail the
  // checks below.
  const std::string filler(64, 'x');  // exactly max_bytes
  ASSERT_OK(support::write_text(active, filler));

  // The size is checked before the line is written, so this one call both moves the filler away
  // and starts a new active file.
  ASSERT_OK(write_log_line(*dir, config, "trigger rotation"));

  const fs::path rotated = *dir / "brenvok.log.1";
  ASSERT_TRUE(support::exists(rotated)) << "brenvok.log.1 should exist after rotation";
  const auto rotated_content = support::read_text(rotated);
  ASSERT_OK(rotated_content);
  EXPECT_NE(rotated_content->find(filler), std::string::npos)
      << "rotated file should hold the pre-rotation content";
  const auto active_content = support::read_text(active);
  ASSERT_OK(active_content);
  EXPECT_NE(active_content->find("trigger rotation"), std::string::npos)
      << "active log should contain the line written after rotation";
  // Together with the search in the rotated file this shows that the filler was moved, not copied:
  // a rotation that left the old content in place would pass the earlier checks and fail this one.
  EXPECT_EQ(active_content->find(filler), std::string::npos)
      << "active log should not contain the pre-rotation filler after rotation";
}

TEST(logging, rotation_removes_oldest_file_when_max_files_exceeded) {
  const auto dir = scratch_dir("max_files_limit");
  ASSERT_OK(dir);
  // With two archives allowed and both present, the next rotation has one file too many. The
  // active file below holds exactly 16 bytes, so the first write sets that rotation off.
  const LogConfig config{.max_files = 2, .max_bytes = 16, .mirror_to_console = false};
  ASSERT_OK(support::create_directories(*dir));
  // The distinct texts make the shift traceable: archive-1 should move from .1 to .2, the 16 x
  // bytes from the active file to .1, and archive-2 should be gone.
  ASSERT_OK(support::write_text(*dir / "brenvok.log.1", "archive-1"));
  ASSERT_OK(support::write_text(*dir / "brenvok.log.2", "archive-2"));
  ASSERT_OK(support::write_text(*dir / "brenvok.log", std::string(16, 'x')));

  ASSERT_OK(write_log_line(*dir, config, "new entry after full archives"));

  EXPECT_FALSE(support::exists(*dir / "brenvok.log.3"))
      << "overflow file brenvok.log.3 must not exist — rotate_logs should have removed it";
  EXPECT_TRUE(support::exists(*dir / "brenvok.log.1"))
      << "brenvok.log.1 should exist (former active log)";
  EXPECT_TRUE(support::exists(*dir / "brenvok.log.2")) << "brenvok.log.2 should exist (former .1)";
  const auto second = support::read_text(*dir / "brenvok.log.2");
  ASSERT_OK(second);
  // That the file exists proves little, since a .2 was there from the start; only its content
  // tells a shifted archive from one left untouched.
  EXPECT_NE(second->find("archive-1"), std::string::npos)
      << "brenvok.log.2 should hold what was previously in brenvok.log.1";
}

TEST(logging, file_write_succeeds_regardless_of_mirror_to_console_setting) {
  // Separate directories keep the two writes apart, so a file missing in one case cannot be hidden
  // by the line of the other.
  const auto dir_on = scratch_dir("mirror_on");
  ASSERT_OK(dir_on);
  const auto dir_off = scratch_dir("mirror_off");
  ASSERT_OK(dir_off);
  // The two settings differ in mirror_to_console alone, so a difference in outcome can only come
  // from that flag.
  const LogConfig config_on{.max_files = 3, .max_bytes = 1024, .mirror_to_console = true};
  const LogConfig config_off{.max_files = 3, .max_bytes = 1024, .mirror_to_console = false};

  ASSERT_OK(write_log_line(*dir_on, config_on, "console on"));
  ASSERT_OK(write_log_line(*dir_off, config_off, "console off"));

  const auto content_on = support::read_text(*dir_on / "brenvok.log");
  ASSERT_OK(content_on);
  const auto content_off = support::read_text(*dir_off / "brenvok.log");
  ASSERT_OK(content_off);
  // Only the files are examined; what reaches standard output is not captured or checked.
  EXPECT_NE(content_on->find("console on"), std::string::npos)
      << "file must be written when mirror_to_console is true";
  EXPECT_NE(content_off->find("console off"), std::string::npos)
      << "file must be written when mirror_to_console is false";
}

}  // namespace
