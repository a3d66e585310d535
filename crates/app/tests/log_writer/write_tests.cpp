// write_log_line against real directories: creation, appending, the size threshold, mirroring.

#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

using app::logging::write_log_line;

// As max_files in a case that only appends, this shows that the limit costs nothing until a
// rotation: a writer that walked that many archive names on an ordinary call would never finish.
constexpr std::size_t largest_size = std::numeric_limits<std::size_t>::max();

// One row of the table that write_log_line_outcomes runs. The name also becomes the name of the
// scratch directory, so it has to be unique and usable as a file name.
struct write_case {
  std::string_view name;
  std::string_view subdir;  // the log directory below the case's directory; may not exist yet
  files before;             // created first, when not empty
  LogConfig config;
  std::vector<std::string> lines;  // written one call each, in order
  // The complete directory listing after the last call, so archives that should stay untouched
  // must be listed too.
  files after;
};

// Each config reads max_files, max_bytes, mirror_to_console. A rotation is decided by the size
// found before the write, and it clears the slot just past max_files without looking further up.
// With max_files 1, the full file becomes archive 1, archive 2 disappears and archive 3 stays.
// With max_bytes 0 and max_files 3, the lines a to e end as e in the active file, d, c and b in
// archives 1 to 3, and a is gone.
std::vector<write_case> write_cases() {
  // Equal to the max_bytes of 16 in the cases that use it, so the next call rotates before it
  // writes.
  const std::string full(16, 'f');
  // One byte short of that limit. Writing "new" appends 4 bytes and leaves 19, which only the
  // following call acts on; an empty line adds just its line feed and lands on exactly 16, so the
  // call after it rotates.
  const std::string almost(15, 'a');
  return {
      {"first_call_creates_missing_parents",
       "missing/parents",
       {},
       {3, 1024, false},
       {"hello"},
       {{"brenvok.log", "hello\n"}}},
      {"lines_follow_each_other_in_call_order",
       "",
       {},
       {3, 1u << 20, false},
       {"one", "two"},
       {{"brenvok.log", "one\ntwo\n"}}},
      {"existing_content_stays_below_max_bytes",
       "",
       {{"brenvok.log", "earlier\n"}},
       {3, 1024, false},
       {"later"},
       {{"brenvok.log", "earlier\nlater\n"}}},
      {"exactly_max_bytes_rotates_first",
       "",
       {{"brenvok.log", full}},
       {3, 16, false},
       {"new"},
       {{"brenvok.log", "new\n"}, {"brenvok.log.1", full}}},
      {"one_byte_below_max_bytes_appends",
       "",
       {{"brenvok.log", almost}},
       {3, 16, false},
       {"new"},
       {{"brenvok.log", almost + "new\n"}}},
      {"the_call_after_crossing_max_bytes_rotates",
       "",
       {{"brenvok.log", almost}},
       {3, 16, false},
       {"new", "next"},
       {{"brenvok.log", "next\n"}, {"brenvok.log.1", almost + "new\n"}}},
      {"empty_line_fills_to_exactly_max_bytes",
       "",
       {{"brenvok.log", almost}},
       {3, 16, false},
       {"", "after"},
       {{"brenvok.log", "after\n"}, {"brenvok.log.1", almost + "\n"}}},
      {"zero_max_bytes_rotates_an_empty_file",
       "",
       {{"brenvok.log", ""}},
       {3, 0, false},
       {"a"},
       {{"brenvok.log", "a\n"}, {"brenvok.log.1", ""}}},
      {"zero_max_bytes_gives_every_line_a_fresh_file",
       "",
       {},
       {3, 0, false},
       {"a", "b", "c", "d", "e"},
       {{"brenvok.log", "e\n"},
        {"brenvok.log.1", "d\n"},
        {"brenvok.log.2", "c\n"},
        {"brenvok.log.3", "b\n"}}},
      {"zero_max_files_discards_the_full_file",
       "",
       {{"brenvok.log", full}, {"brenvok.log.1", "old-1"}, {"brenvok.log.2", "old-2"}},
       {0, 16, false},
       {"fresh"},
       {{"brenvok.log", "fresh\n"}, {"brenvok.log.2", "old-2"}}},
      {"one_max_file_keeps_only_the_former_active_file",
       "",
       {{"brenvok.log", full},
        {"brenvok.log.1", "old-1"},
        {"brenvok.log.2", "old-2"},
        {"brenvok.log.3", "old-3"}},
       {1, 16, false},
       {"n"},
       {{"brenvok.log", "n\n"}, {"brenvok.log.1", full}, {"brenvok.log.3", "old-3"}}},
      {"archives_stay_untouched_below_max_bytes",
       "",
       {{"brenvok.log", "x\n"}, {"brenvok.log.1", "a"}, {"brenvok.log.2", "b"}},
       {3, 1024, false},
       {"y"},
       {{"brenvok.log", "x\ny\n"}, {"brenvok.log.1", "a"}, {"brenvok.log.2", "b"}}},
      {"largest_max_files_matters_only_when_rotating",
       "",
       {{"brenvok.log", "x\n"}},
       {largest_size, 1024, false},
       {"y"},
       {{"brenvok.log", "x\ny\n"}}},
      {"empty_line_is_a_lone_line_feed", "", {}, {3, 1024, false}, {""}, {{"brenvok.log", "\n"}}},
      {"line_feeds_inside_a_line_are_kept",
       "",
       {},
       {3, 1024, false},
       {"first\nsecond"},
       {{"brenvok.log", "first\nsecond\n"}}},
      {"utf8_text_is_written_unchanged",
       "",
       {},
       {3, 1024, false},
       {"gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\x80"},
       {{"brenvok.log",
         "gr\xC3\xBC\xC3\x9F"
         "e \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\x80\n"}}},
      {"mirroring_leaves_the_file_the_same",
       "",
       {},
       {3, 1024, true},
       {"mirrored"},
       {{"brenvok.log", "mirrored\n"}}},
      {"trailing_separator_in_the_directory",
       "logs/",
       {},
       {3, 1024, false},
       {"z"},
       {{"brenvok.log", "z\n"}}},
  };
}

}  // namespace

HARNESS_TEST(write_log_line_outcomes) {
  for (const write_case& c : write_cases()) {
    // Joining an empty subdir leaves a trailing separator on the path, which does not change the
    // file names built from it below.
    const fs::path dir = fresh_dir(c.name) / fs::path(std::string(c.subdir));
    // Without prior files the directory stays absent, so the first write_log_line call has to
    // create it along with any missing parents.
    if (!c.before.empty()) {
      put_files(dir, c.before);
    }
    for (const std::string& line : c.lines) {
      const fs::path returned = harness::unwrap(write_log_line(dir, c.config, line));
      harness::check_eq(returned, dir / "brenvok.log", std::string(c.name) + ": the path returned");
    }
    // Compared once, after the last line, so a row with several lines describes their combined
    // effect and not the steps between.
    check_files(dir, c.after, c.name);
  }
}

// Rotation and the new active file must both work when the log directory's own path is a link.
HARNESS_TEST(write_log_line_works_in_a_directory_reached_through_a_link) {
  const fs::path base = fresh_dir("through_a_link");
  // Eight bytes meet the max_bytes of 8 passed below, so the single call has to rename as well as
  // write.
  put_files(base / "real", {{"brenvok.log", std::string(8, 'o')}});
  std::error_code error;
  // The relative target is resolved from the directory that holds the link, so it leads to base /
  // "real".
  fs::create_directory_symlink("real", base / "link", error);
  // Creating links can need a privilege, notably on Windows; a refusal there says nothing about
  // the log writer.
  if (error) {
    harness::skip(std::string("cannot create a directory link here (") + error.message() + ")");
  }
  harness::unwrap(write_log_line(base / "link", {3, 8, false}, "via link"));
  // Looks in the real directory rather than through the link, which shows where the renamed and
  // the new file ended up.
  check_files(base / "real",
              {{"brenvok.log", "via link\n"}, {"brenvok.log.1", std::string(8, 'o')}},
              "log directory behind a link");
}

// The size that decides rotation is the linked file's, as for any file: a link to a full file is
// rotated (the link itself becomes archive 1; what it leads to is never touched), and one to a
// smaller file has the line appended through it.
HARNESS_TEST(active_file_that_is_a_link_is_measured_by_what_it_leads_to) {
  // A link is expected as a text naming its target instead of the content behind it, so a link
  // replaced by a plain copy would fail the comparison.
  struct linked_case {
    std::string_view name;
    std::string target_content;
    files after;  // in the log directory
    std::string target_after;
  };
  const std::string full(16, 'f');
  const std::string almost(15, 'a');
  const linked_case cases[] = {
      {"full_target_rotates",
       full,
       {{"brenvok.log", "new\n"}, {archive(1), "<link to ../outside/target>"}},
       full},
      {"smaller_target_is_appended_to",
       almost,
       {{"brenvok.log", "<link to ../outside/target>"}},
       almost + "new\n"},
  };
  for (const linked_case& c : cases) {
    const fs::path base = fresh_dir(std::string("linked_active_") + std::string(c.name));
    put_files(base / "outside", {{"target", c.target_content}});
    const fs::path dir = base / "logs";
    // An empty set of files just creates the directory, which must exist before a link can be
    // placed in it.
    put_files(dir, {});
    std::error_code error;
    // The target is relative to the log directory. A rename within that directory keeps it valid,
    // so archive 1 still leads to the same file.
    fs::create_symlink("../outside/target", dir / "brenvok.log", error);
    if (error) {
      harness::skip("cannot create links here (" + error.message() + ")");
    }
    // The limit of 16 separates the two targets of 16 and 15 bytes. The link's own size could not:
    // on POSIX it is the length of its target path, here 17, which would rotate both.
    harness::unwrap(write_log_line(dir, {3, 16, false}, "new"));
    check_files(dir, c.after, c.name);
    // The full target must keep its 16 bytes, while the smaller one grows from 15 to 19 by "new"
    // and its line feed.
    check_files(base / "outside", {{"target", c.target_after}},
                std::string(c.name) + ", the linked file");
  }
}

namespace {

// One call made by the probe, with what must arrive on its standard output. The log file's
// expected content is not a field because it is the line plus a line feed in every case.
struct mirror_case {
  std::string_view name;
  bool mirror;
  std::string line;
  std::string_view redirect;  // shell redirection of the probe's standard output
  // Empty for the redirected cases as well, since nothing then reaches the pipe that the test
  // reads.
  std::string expected_stdout;
};

}  // namespace

// Standard output belongs to the harness inside a test, so a probe process makes the call.
HARNESS_TEST(mirrored_lines_reach_standard_output_and_never_decide_the_result) {
  const fs::path probe = probe_program();
  const mirror_case cases[] = {
      {"mirror_on", true, "to the console", "", "to the console\n"},
      {"mirror_off", false, "file only", "", ""},
      {"mirror_on_empty_line", true, "", "", "\n"},
      // Printing is no part of the result: a failing standard output still gives success.
      {"mirror_on_standard_output_full", true, "stdout is full", ">/dev/full", ""},
      // The log file must not take the closed descriptor 1, where the echo would write it twice.
      {"mirror_on_standard_output_closed", true, "once only", ">&-", ""},
  };
  for (const auto& c : cases) {
#if defined(_WIN32)
    // Passes over this one case with a message instead of skipping the whole test, so the cases
    // without a redirection still count.
    if (!c.redirect.empty()) {
      std::cout << "skipped " << c.name << ": the redirection is a POSIX shell's\n";
      continue;
    }
#endif
    // Not every POSIX system has this device, on which writes fail for lack of space.
    if (c.redirect == ">/dev/full" && !support::exists("/dev/full")) {
      std::cout << "skipped " << c.name << ": no /dev/full here\n";
      continue;
    }
    const fs::path dir = fresh_dir(c.name);
    // The probe takes the directory, max_files, max_bytes, the mirror flag and the line, for
    // example: probe dir 3 1024 1 'once only' >&-. The redirection stays unquoted because the
    // shell has to interpret it; quoted, it would become one more argument.
    const std::string command = support::shell_quote(probe.string()) + " " +
                                support::shell_quote(dir.string()) + " 3 1024 " +
                                (c.mirror ? "1 " : "0 ") + support::shell_quote(c.line) + " " +
                                std::string(c.redirect);
    const auto output = harness::unwrap(support::run_shell(command));
    const harness::context here(c.name);
    harness::check_eq(output.exit_status, 0, "the probe's exit status");
    harness::check_eq(output.standard_output, c.expected_stdout, "the probe's standard output");
    // The exact content also catches a line written twice, as an echo landing in the log file
    // would do.
    check_files(dir, {{"brenvok.log", c.line + "\n"}}, c.name);
  }
}

}  // namespace log_writer_suite
