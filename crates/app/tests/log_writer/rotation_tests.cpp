// rotate_logs against real directories: every outcome of the shift, the retirement of the active
// file and the overflow archive, for small and very large archive counts.

#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "harness/table.hpp"
#include "suite.hpp"

namespace log_writer_suite {
namespace {

using app::logging::rotate_logs;
using app::logging::write_log_line;

constexpr std::size_t largest_size = std::numeric_limits<std::size_t>::max();

struct rotation_case {
  std::string name;
  files before;
  std::size_t max_files;
  files after;
};

/// The starting point of the outcome table: active file A and archives .1 = B, .2 = C, .3 = D.
files full_set() {
  return {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(2), "C"}, {archive(3), "D"}};
}

files with(files base, const files& extra) {
  base.insert(extra.begin(), extra.end());
  return base;
}

std::vector<rotation_case> rotation_cases() {
  const std::size_t billion = 1000000000;
  const files untouchable = {{"brenvok.log.0", "zero"},
                             {"brenvok.log.01", "leading zero"},
                             {"brenvok.log.+2", "sign"},
                             {"brenvok.log.1.bak", "suffix"},
                             {"brenvok.log.99999999999999999999999", "beyond any index"},
                             {"other.txt", "other"}};
  return {
      {"max_files_0", full_set(), 0, {{archive(2), "C"}, {archive(3), "D"}}},
      {"max_files_1", full_set(), 1, {{archive(1), "A"}, {archive(3), "D"}}},
      {"max_files_2", full_set(), 2, {{archive(1), "A"}, {archive(2), "B"}}},
      {"max_files_3", full_set(), 3, {{archive(1), "A"}, {archive(2), "B"}, {archive(3), "C"}}},
      {"max_files_3_deletes_overflow_4",
       with(full_set(), {{archive(4), "E"}}),
       3,
       {{archive(1), "A"}, {archive(2), "B"}, {archive(3), "C"}}},
      {"gap_at_1_moves_up_with_the_rest",
       {{"brenvok.log", "A"}, {archive(2), "C"}},
       3,
       {{archive(1), "A"}, {archive(3), "C"}}},
      {"gap_at_2_leaves_3_untouched",
       {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(3), "D"}},
       3,
       {{archive(1), "A"}, {archive(2), "B"}, {archive(3), "D"}}},
      {"stray_higher_archives_survive",
       with(full_set(), {{archive(5), "S"}, {archive(9), "T"}}),
       3,
       {{archive(1), "A"},
        {archive(2), "B"},
        {archive(3), "C"},
        {archive(5), "S"},
        {archive(9), "T"}}},
      {"stray_at_max_files_plus_2_survives",
       {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(4), "S"}},
       2,
       {{archive(1), "A"}, {archive(2), "B"}, {archive(4), "S"}}},
      {"no_active_file_still_shifts",
       {{archive(1), "B"}, {archive(2), "C"}},
       3,
       {{archive(2), "B"}, {archive(3), "C"}}},
      {"no_active_file_with_max_files_0_drops_1",
       {{archive(1), "B"}, {archive(2), "C"}},
       0,
       {{archive(2), "C"}}},
      {"only_an_active_file", {{"brenvok.log", "A"}}, 3, {{archive(1), "A"}}},
      {"empty_directory", {}, 3, {}},
      {"other_names_are_never_touched",
       with(untouchable, {{"brenvok.log", "A"}, {archive(1), "B"}}), 3,
       with(untouchable, {{archive(1), "A"}, {archive(2), "B"}})},
      // Far more archive slots than files: the outcome of the plain index walk, without it.
      {"a_billion_max_files_shifts_everything",
       with(full_set(), {{archive(7), "S"}}),
       billion,
       {{archive(1), "A"},
        {archive(2), "B"},
        {archive(3), "C"},
        {archive(4), "D"},
        {archive(8), "S"}}},
      {"a_billion_max_files_at_the_top_of_the_range",
       {{"brenvok.log", "A"},
        {archive(billion - 1), "X"},
        {archive(billion), "Y"},
        {archive(billion + 1), "Z"},
        {archive(billion + 2), "W"}},
       billion,
       {{archive(1), "A"}, {archive(billion), "X"}, {archive(billion + 2), "W"}}},
      {"largest_valid_max_files",
       {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(2), "C"}},
       largest_size - 1,
       {{archive(1), "A"}, {archive(2), "B"}, {archive(3), "C"}}},
  };
}

}  // namespace

HARNESS_TEST(rotate_logs_outcomes) {
  for (const rotation_case& c : rotation_cases()) {
    const fs::path dir = fresh_dir(c.name);
    put_files(dir, c.before);
    harness::unwrap(rotate_logs(dir, c.max_files));
    check_files(dir, c.after, c.name);
  }
}

HARNESS_TEST(rotate_logs_leaves_a_missing_directory_missing) {
  const fs::path dir = fresh_dir("missing") / "logs";
  for (const std::size_t max_files : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    harness::unwrap(rotate_logs(dir, max_files));
    harness::check(!support::exists(dir),
                   "rotate_logs created the directory with max_files " + std::to_string(max_files));
  }
}

// max_files + 1 would wrap to 0 and make the active file's new name the overflow archive.
HARNESS_TEST(largest_max_files_is_invalid_input_and_touches_nothing) {
  const fs::path dir = fresh_dir("largest_max_files");
  const files before = {{"brenvok.log", std::string(16, 'f')},
                        {archive(1), "B"},
                        {archive(2), "C"},
                        {archive(3), "D"}};
  put_files(dir, before);

  const io_error rotated = expect_error(rotate_logs(dir, largest_size), "rotate_logs");
  check_error(rotated, io_error_kind::invalid_input, std::nullopt, "rotate_logs");
  check_where(rotated, "rotate_logs", {dir}, "rotate_logs");
  check_files(dir, before, "after rotate_logs");

  const io_error written =
      expect_error(write_log_line(dir, {largest_size, 16, false}, "line"), "write_log_line");
  check_error(written, io_error_kind::invalid_input, std::nullopt, "write_log_line");
  check_files(dir, before, "after write_log_line");
}

// The overflow archive is only ever deleted, so it is looked at without following links: a link
// in its place that loops, leads nowhere or leads elsewhere is removed itself, what it leads to is
// never touched, and the rotation (which has already retired the active file) goes on.
HARNESS_TEST(overflow_archive_that_is_a_link_is_removed_itself) {
  struct link_case {
    std::string_view name;
    std::string target;  // of the link brenvok.log.4, relative to the log directory
    bool to_directory;
  };
  const link_case cases[] = {
      {"loop", archive(4), false},
      {"dangling", "no_such_file", false},
      {"to_a_file_elsewhere", "../outside/precious", false},
      {"to_a_directory_elsewhere", "../outside", true},
  };
  for (const link_case& c : cases) {
    const fs::path base = fresh_dir(std::string("overflow_link_") + std::string(c.name));
    put_files(base / "outside", {{"precious", "p"}});
    const fs::path dir = base / "logs";
    put_files(dir, {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(2), "C"}, {archive(3), "D"}});
    std::error_code error;
    if (c.to_directory) {
      fs::create_directory_symlink(c.target, dir / archive(4), error);
    } else {
      fs::create_symlink(c.target, dir / archive(4), error);
    }
    if (error) {
      harness::skip(std::string("cannot create links here (") + error.message() + ")");
    }

    // max_bytes 1: both calls rotate; the first meets the link, the second shows that rotation
    // still works afterwards.
    harness::unwrap(write_log_line(dir, {3, 1, false}, "first"));
    harness::unwrap(write_log_line(dir, {3, 1, false}, "second"));

    check_files(dir,
                {{"brenvok.log", "second\n"},
                 {archive(1), "first\n"},
                 {archive(2), "A"},
                 {archive(3), "B"}},
                c.name);
    check_files(base / "outside", {{"precious", "p"}}, std::string(c.name) + ", outside the logs");
  }
}

// Root ignores permissions; the CTest entry log_writer_tests_unprivileged runs this as an
// unprivileged user. In a directory that may be written and searched but not listed (mode 0300)
// rotation tries every index instead of listing, and loses no archive and no line.
HARNESS_TEST(unprivileged_rotation_in_a_directory_that_cannot_be_listed) {
#if defined(_WIN32)
  harness::skip("Windows has no POSIX permission bits to take away");
#endif
  if (support::running_as_superuser()) {
    harness::skip("permissions do not bind the superuser; run as an unprivileged user");
  }
  const fs::perms write_and_search = fs::perms::owner_write | fs::perms::owner_exec;
  const auto listing_refused = [](const fs::path& dir) {
    std::error_code error;
    const fs::directory_iterator listing(dir, error);
    return error == std::errc::permission_denied;
  };

  // Every outcome of the table whose index range can be walked one by one.
  for (const rotation_case& c : rotation_cases()) {
    if (c.max_files > 16) {
      continue;
    }
    const fs::path dir = fresh_dir("unlistable_" + c.name);
    put_files(dir, c.before);
    fs::permissions(dir, write_and_search);
    const bool refused = listing_refused(dir);
    const auto rotated = rotate_logs(dir, c.max_files);
    fs::permissions(dir, fs::perms::owner_all);
    harness::check(refused, c.name + ": listing the directory was not refused");
    harness::unwrap(rotated);
    check_files(dir, c.after, c.name);
  }

  // Every line rotates the one before it into the archives.
  const fs::path dir = fresh_dir("unlistable_lines");
  put_files(dir, {});
  fs::permissions(dir, write_and_search);
  for (const char* line : {"a", "b", "c", "d", "e"}) {
    const auto written = write_log_line(dir, {3, 0, false}, line);
    if (!written) {
      fs::permissions(dir, fs::perms::owner_all);
    }
    harness::unwrap(written);
  }
  fs::permissions(dir, fs::perms::owner_all);
  check_files(
      dir, {{"brenvok.log", "e\n"}, {archive(1), "d\n"}, {archive(2), "c\n"}, {archive(3), "b\n"}},
      "five lines in an unlistable directory");
}

namespace {

// Archive names in other letter cases. Where the file system folds case (FAT; NTFS, and so Wine),
// BRENVOK.LOG.1 is archive 1 and must move up like it, or the rename of the active file would
// replace it; where it does not, it is a stranger that rotation never touches.
struct case_variant_case {
  std::string label;
  files before;
  std::size_t max_files;
  files after_where_case_folds;
  files after_where_case_matters;
};

const std::vector<case_variant_case> case_variant_cases = {
    {"upper_case_archive_1",
     {{"brenvok.log", "A"}, {"BRENVOK.LOG.1", "B"}},
     3,
     {{archive(1), "A"}, {archive(2), "B"}},
     {{archive(1), "A"}, {"BRENVOK.LOG.1", "B"}}},
    {"mixed_case_archives_in_a_row",
     {{"brenvok.log", "A"}, {"Brenvok.Log.1", "B"}, {"brenvok.LOG.2", "C"}},
     3,
     {{archive(1), "A"}, {archive(2), "B"}, {archive(3), "C"}},
     {{archive(1), "A"}, {"Brenvok.Log.1", "B"}, {"brenvok.LOG.2", "C"}}},
    // The archive moved onto and the overflow archive, in upper case: replaced and deleted where
    // they are those archives, untouched where they are not.
    {"upper_case_target_and_overflow",
     {{"brenvok.log", "A"}, {archive(2), "C"}, {"BRENVOK.LOG.3", "D"}, {"BRENVOK.LOG.4", "E"}},
     3,
     {{archive(1), "A"}, {archive(3), "C"}},
     {{archive(1), "A"}, {archive(3), "C"}, {"BRENVOK.LOG.3", "D"}, {"BRENVOK.LOG.4", "E"}}},
};

/// Whether names in `dir` that differ only in letter case name one file, asked of the file system
/// itself with a file of the test's own.
bool case_folds_in(const fs::path& dir) {
  harness::unwrap(support::create_directories(dir));
  harness::unwrap(support::write_text(dir / "case_probe", "probe"));
  const bool folds = support::exists(dir / "CASE_PROBE");
  std::error_code error;
  fs::remove(dir / "case_probe", error);
  harness::check(!error, "cannot remove the case probe: " + error.message());
  return folds;
}

void check_case_variants(const case_variant_case& row, const fs::path& dir) {
  const bool folds = case_folds_in(dir);
  put_files(dir, row.before);
  harness::unwrap(rotate_logs(dir, row.max_files));
  check_files(dir, folds ? row.after_where_case_folds : row.after_where_case_matters,
              row.label + (folds ? " (letter case folds here)" : " (letter case matters here)"));
}

}  // namespace

HARNESS_TABLE_TEST(archive_names_in_other_letter_cases, case_variant_cases) {
  const fs::path dir = fresh_dir("case_" + row.label);
#if defined(_WIN32)
  // NTFS, and Wine's view of any file system, fold case: the case that loses an archive.
  harness::check(case_folds_in(dir), "letter case matters in " + dir.string());
#endif
  check_case_variants(row, dir);
}

// The CTest entry log_writer_tests_fat mounts a FAT image at BRENVOK_FAT_FS; FAT folds case.
HARNESS_TABLE_TEST(fat_fs_archive_names_in_other_letter_cases, case_variant_cases) {
  const char* const mount = std::getenv("BRENVOK_FAT_FS");
  if (mount == nullptr || *mount == '\0') {
    harness::skip("BRENVOK_FAT_FS names no mounted FAT file system");
  }
  const fs::path dir = fs::path(mount) / row.label;
  harness::check(case_folds_in(dir),
                 "letter case matters on the FAT file system at " + std::string(mount));
  check_case_variants(row, dir);
}

namespace {

// Symbolic links that cannot be followed, at archive indices that the shift looks at. A link holds
// no data, so rotation counts it as absent and a move replaces it; every line keeps being written.
struct broken_link_case {
  std::string label;
  files before;
  std::vector<std::pair<std::string, std::string>> links;  // name -> target, in the log directory
  files after;  // after the lines "first" and "second", each rotating (max_files 3, max_bytes 1)
};

const std::vector<broken_link_case> broken_link_cases = {
    {"loop_at_1",
     {{"brenvok.log", "A"}, {archive(2), "C"}},
     {{archive(1), archive(1)}},
     {{"brenvok.log", "second\n"}, {archive(1), "first\n"}, {archive(2), "A"}, {archive(3), "C"}}},
    {"loop_at_2_between_archives",
     {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(3), "D"}},
     {{archive(2), archive(2)}},
     {{"brenvok.log", "second\n"}, {archive(1), "first\n"}, {archive(2), "A"}, {archive(3), "B"}}},
    {"loop_of_two_links_at_1",
     {{"brenvok.log", "A"}},
     {{archive(1), "../partner"}, {"../partner", "logs/" + archive(1)}},
     {{"brenvok.log", "second\n"}, {archive(1), "first\n"}, {archive(2), "A"}}},
    {"loop_at_max_files",
     {{"brenvok.log", "A"}, {archive(1), "B"}, {archive(2), "C"}},
     {{archive(3), archive(3)}},
     {{"brenvok.log", "second\n"}, {archive(1), "first\n"}, {archive(2), "A"}, {archive(3), "B"}}},
    {"dangling_at_1",
     {{"brenvok.log", "A"}, {archive(2), "C"}},
     {{archive(1), "no_such_file"}},
     {{"brenvok.log", "second\n"}, {archive(1), "first\n"}, {archive(2), "A"}, {archive(3), "C"}}},
};

}  // namespace

HARNESS_TABLE_TEST(links_that_cannot_be_followed_at_shifted_indices, broken_link_cases) {
#if defined(_WIN32)
  // Windows reads a link's own attributes, so rotation moves it like a file and never stops.
  harness::skip("rotation on Windows takes a link for an entry of its own");
#endif
  const fs::path base = fresh_dir("broken_link_" + row.label);
  const fs::path dir = base / "logs";
  put_files(dir, row.before);
  for (const auto& [name, target] : row.links) {
    std::error_code error;
    fs::create_symlink(target, dir / name, error);
    if (error) {
      harness::skip("cannot create links here (" + error.message() + ")");
    }
  }
  for (const char* line : {"first", "second"}) {
    const harness::context here(row.label + ", line " + line);
    harness::unwrap(write_log_line(dir, {3, 1, false}, line));
  }
  check_files(dir, row.after, row.label);
}

}  // namespace log_writer_suite
