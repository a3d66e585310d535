// Programs run with a console screen as their standard output, read back cell by cell: the report,
// test output and mirrored log lines must show the characters that a file gets as UTF-8, and the
// colours as console attributes, never as escape sequences. Windows only; the CTest entry gives
// the suite a console.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "harness/harness.hpp"
#include "tests_support/normalise.hpp"
#include "text/utf8.hpp"

namespace {

using console::screen_row;
using console::screen_run;

/// Skips the calling test where the process has no console, unless the run demands one.
void need_console() {
  if (console::has_console()) {
    return;
  }
  if (std::getenv("BRENVOK_CONSOLE_REQUIRED") != nullptr) {
    harness::fail("no console, though BRENVOK_CONSOLE_REQUIRED asks for one");
  }
  harness::skip("no console here: run the suite with a console or a terminal");
}

std::u16string utf16_of(std::string_view valid_utf8) {
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, valid_utf8.data(),
                                         static_cast<int>(valid_utf8.size()), nullptr, 0);
  std::u16string text(static_cast<std::size_t>(size), u'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, valid_utf8.data(),
                        static_cast<int>(valid_utf8.size()),
                        reinterpret_cast<wchar_t*>(text.data()), size);
  return text;
}

std::string utf8_of(std::u16string_view text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, length, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

/// What a screen should show for the bytes that a file got: the report's own replacement of
/// invalid UTF-8, and the reporters' four colour sequences as the attributes they stand for
/// (the foreground changes, the background stays), laid out in rows of the screen's width.
std::vector<screen_row> expected_screen(std::string_view bytes, std::uint16_t original) {
  const std::uint16_t background = original & 0xF0;
  struct colour_sequence {
    std::string_view code;
    std::uint16_t attributes;
  };
  const colour_sequence sequences[] = {
      {"\x1b[0m", original},
      {"\x1b[31m", static_cast<std::uint16_t>(background | FOREGROUND_RED)},
      {"\x1b[32m", static_cast<std::uint16_t>(background | FOREGROUND_GREEN)},
      {"\x1b[33m", static_cast<std::uint16_t>(background | FOREGROUND_RED | FOREGROUND_GREEN)},
  };
  std::u16string text;
  std::vector<std::uint16_t> attributes;
  std::uint16_t current = original;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t next = rest.find('\x1b');
    const std::u16string piece = utf16_of(harness::impl::text::valid_utf8(rest.substr(0, next)));
    text += piece;
    attributes.insert(attributes.end(), piece.size(), current);
    if (next == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(next);
    bool known = false;
    for (const colour_sequence& sequence : sequences) {
      if (rest.substr(0, sequence.code.size()) == sequence.code) {
        current = sequence.attributes;
        rest.remove_prefix(sequence.code.size());
        known = true;
      }
    }
    harness::check(known, "the file holds an escape sequence that the reporters do not write");
  }
  // A line fills rows of the screen's width; once a row is full the cursor is on the next one.
  std::vector<screen_row> rows;
  std::size_t line_start = 0;
  while (true) {
    const std::size_t line_end = std::min(text.find(u'\n', line_start), text.size());
    for (std::size_t at = line_start;; at += console::screen_width) {
      const std::size_t size = std::min(console::screen_width, line_end - at);
      screen_row row{
          text.substr(at, size),
          std::vector<std::uint16_t>(attributes.begin() + at, attributes.begin() + at + size)};
      const std::size_t end = row.text.find_last_not_of(u' ');
      row.text.resize(end == std::u16string::npos ? 0 : end + 1);
      row.attributes.resize(row.text.size());
      rows.push_back(std::move(row));
      if (size < console::screen_width) {
        break;
      }
    }
    if (line_end == text.size()) {
      break;
    }
    line_start = line_end + 1;
  }
  return rows;
}

std::string attributes_text(const std::vector<std::uint16_t>& attributes) {
  std::string text;
  for (const std::uint16_t value : attributes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", value);
    text += hex;
  }
  return text;
}

/// The screen must show what the file got: row by row the same characters (times and thread ids
/// normalised) and, where the rows agree before normalising, the same colours.
void expect_screen_as_file(const screen_run& screen, std::string_view file_bytes,
                           std::string_view what) {
  const std::vector<screen_row> expected = expected_screen(file_bytes, screen.original_attributes);
  const harness::context here(what);
  harness::check_eq(screen.rows.size(), expected.size(), "rows on the screen and in the file");
  for (std::size_t y = 0; y < expected.size(); ++y) {
    const screen_row& got = screen.rows[y];
    const screen_row& wanted = expected[y];
    const std::string got_text = tests_support::normalise(utf8_of(got.text));
    const std::string wanted_text = tests_support::normalise(utf8_of(wanted.text));
    harness::check_eq(got_text, wanted_text,
                      "row " + std::to_string(y) + " on the screen and in the file");
    const std::size_t same =
        std::mismatch(got.text.begin(), got.text.end(), wanted.text.begin(), wanted.text.end())
            .first -
        got.text.begin();
    const std::vector<std::uint16_t> got_colours(got.attributes.begin(),
                                                 got.attributes.begin() + same);
    const std::vector<std::uint16_t> wanted_colours(wanted.attributes.begin(),
                                                    wanted.attributes.begin() + same);
    harness::check_eq(attributes_text(got_colours), attributes_text(wanted_colours),
                      "colours of row " + std::to_string(y) + " " + harness::quoted(got_text));
  }
}

/// Everything on the screen, row after row, as one text: a long line is whole again.
std::u16string screen_text(const screen_run& screen) {
  std::u16string text;
  for (const screen_row& row : screen.rows) {
    text += row.text;
  }
  return text;
}

struct console_case {
  std::string_view what;
  std::string program;
  std::vector<std::string> arguments;  // for both runs
  // Added for the file: colour, where the screen gets it from being a console.
  std::vector<std::string> file_arguments;
};

HARNESS_TEST(runs_show_on_a_console_what_a_file_gets) {
  need_console();
  const std::vector<std::string> colour = {"--color", "always"};
  const std::vector<console_case> cases{
      // The threads' lines come in a different order in every run.
      {"report with test output",
       "fixture_console_text",
       {"--show-output", "--test-threads=1", "--skip", "threads"},
       colour},
      {"uncaptured output",
       "fixture_console_text",
       {"--no-capture", "--test-threads=1", "--skip", "threads"},
       {}},
      {"every outcome", "fixture_outcomes", {"--test-threads=1"}, colour},
      {"every outcome, terse", "fixture_outcomes", {"-q", "--test-threads=1"}, colour},
      {"colour refused", "fixture_outcomes", {"--test-threads=1", "--color=never"}, {}},
      {"mirrored log lines of a test",
       "logging_tests",
       {"--show-output", "--test-threads=1", "mirror"},
       colour},
  };
  for (const console_case& c : cases) {
    const screen_run screen = console::run_on_screen(c.program, c.arguments);
    std::vector<std::string> file_arguments = c.arguments;
    file_arguments.insert(file_arguments.end(), c.file_arguments.begin(), c.file_arguments.end());
    const console::file_run file = console::run_into_file(c.program, file_arguments);
    harness::check_eq(screen.exit_status, file.exit_status,
                      std::string(c.what) + ": exit status on the screen and into the file");
    expect_screen_as_file(screen, file.bytes, c.what);
  }
}

HARNESS_TEST(characters_of_every_length_and_invalid_bytes_reach_the_screen_as_text) {
  need_console();
  const auto expect_on = [](const screen_run& screen, std::u16string_view text,
                            std::string_view what) {
    harness::check(screen_text(screen).find(text) != std::u16string::npos,
                   std::string(what) + ": not on the screen: " + harness::quoted(utf8_of(text)));
  };
  std::u16string long_line;
  for (int i = 0; i < 12000; ++i) {
    long_line += u"\u00e9\u2014\U0001F600";
  }
  long_line += u"|";
  for (const char* capture : {"--show-output", "--no-capture"}) {
    const screen_run screen = console::run_on_screen(
        "fixture_console_text", {capture, "--test-threads=1", "--skip", "threads"});
    const std::string what = capture;
    expect_on(screen, u"fa\u00e7ade \u2014 na\u00efve \U0001F600 \u20ac", what);
    expect_on(screen, u"on standard error: \u00e9\u2014\u00e8", what);
    expect_on(screen, u"bad \uFFFD\uFFFD; cut \uFFFD end; surrogate \uFFFD\uFFFD\uFFFD.", what);
    expect_on(screen, u"expected \u2014 got \u2603", what);
    expect_on(screen, long_line, what + ", the long line");
    harness::check(screen_text(screen).find(u'\x1b') == std::u16string::npos,
                   what + ": an escape sequence on the screen");
  }
}

HARNESS_TEST(uncaptured_lines_of_several_threads_stay_whole_on_a_console) {
  need_console();
  const screen_run screen = console::run_on_screen(
      "fixture_console_text", {"--no-capture", "--exact", "prints_from_several_threads"});
  harness::check(screen.exit_status == 0, "the fixture passed");
  const std::u16string text = screen_text(screen);
  for (const std::u16string_view filler : {u"\u00e9", u"\u2014", u"\U0001F600", u"\u0436"}) {
    for (int k = 0; k < 3; ++k) {
      std::u16string line = u"[" + std::u16string(filler) + utf16_of(std::to_string(k)) + u"]";
      for (int i = 0; i < 5000; ++i) {
        line += filler;
      }
      harness::expect(text.find(line) != std::u16string::npos,
                      "line " + std::to_string(k) + " of " + utf8_of(filler) + " is not whole");
    }
  }
}

HARNESS_TEST(outcome_words_take_console_colours_on_the_screen_background) {
  need_console();
  // Automatic colour: the screen is a console and capture is on.
  const screen_run screen = console::run_on_screen("fixture_outcomes", {"--test-threads=1"});
  const std::uint16_t background = screen.original_attributes & 0xF0;
  const std::uint16_t red = background | FOREGROUND_RED;
  const std::uint16_t green = background | FOREGROUND_GREEN;
  const std::uint16_t yellow = background | FOREGROUND_RED | FOREGROUND_GREEN;
  // Each row: its start, then where a coloured word begins, its length and its colour.
  struct coloured_word {
    std::u16string_view row_start;
    std::size_t offset;
    std::size_t length;
    std::uint16_t attributes;
  };
  const std::vector<coloured_word> words{
      {u"test ignored_without_message ... ignored", 33, 7, yellow},
      {u"test should_fail_and_fails ... ok", 31, 2, green},
      {u"test returns_failure_text ... FAILED", 30, 6, red},
      {u"test result: FAILED.", 13, 6, red},
  };
  for (const coloured_word& word : words) {
    const auto row = std::find_if(screen.rows.begin(), screen.rows.end(), [&](const screen_row& r) {
      return r.text.rfind(word.row_start, 0) == 0;
    });
    harness::check(row != screen.rows.end(), "no row " + harness::quoted(utf8_of(word.row_start)));
    const harness::context here("row " + harness::quoted(utf8_of(row->text)));
    for (std::size_t x = 0; x < row->text.size(); ++x) {
      const bool in_word = x >= word.offset && x < word.offset + word.length;
      const std::uint16_t wanted = in_word ? word.attributes : screen.original_attributes;
      harness::check_eq(row->attributes[x], wanted,
                        "the attributes of column " + std::to_string(x));
    }
  }
}

HARNESS_TEST(mirrored_log_lines_read_right_on_a_console_and_exact_in_a_file) {
  need_console();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "brenvok_console_tests" / "mirror";
  std::filesystem::remove_all(dir);
  const screen_run screen = console::run_on_screen("log_writer_mirror_probe", {dir.string()});
  harness::check(screen.exit_status == 0, "the probe succeeded on the console");
  std::u16string long_line = u"x";
  std::string long_bytes = "x";
  for (int i = 0; i < 6000; ++i) {
    long_line += u"\u00e9\u2014\U0001F600";
    long_bytes += "\u00e9\u2014\U0001F600";
  }
  long_line += u"|";
  long_bytes += "|";
  // Rows of the text as lines: whole lines, except the long one, which fills many rows.
  std::vector<std::u16string> lines;
  std::u16string pending;
  for (const screen_row& row : screen.rows) {
    pending += row.text;
    if (row.text.size() < console::screen_width) {
      lines.push_back(std::move(pending));
      pending.clear();
    }
  }
  harness::check_eq(lines.size(), 8, "lines on the screen");
  harness::expect_eq(lines[0], u"before");
  harness::expect_eq(lines[1], u"fa\u00e7ade \u2014 na\u00efve \U0001F600");
  harness::expect_eq(lines[2], u"between");
  harness::expect(lines[4] == long_line, "the long line is whole");
  harness::expect_eq(lines[5], u"after");
  harness::expect_eq(lines[6], u"taken over: yes");
  harness::expect_eq(lines[7], u"");
  // How many U+FFFD the system's conversion makes of a cut-off character is its own choice.
  const std::u16string_view broken = lines[3];
  const std::u16string_view start = u"bad \uFFFD; cut ";
  const std::u16string_view end = u" end";
  const bool replaced = broken.size() > start.size() + end.size() &&
                        broken.substr(0, start.size()) == start &&
                        broken.substr(broken.size() - end.size()) == end &&
                        broken.substr(start.size(), broken.size() - start.size() - end.size())
                                .find_first_not_of(u'\uFFFD') == std::u16string_view::npos;
  harness::check(replaced, "invalid bytes: " + harness::quoted(utf8_of(broken)));

  console::file_run file = console::run_into_file("log_writer_mirror_probe", {dir.string()});
  // std::cout writes in the C runtime's text mode, which ends lines in a file with CR LF; the
  // line's own bytes must come through untouched.
  std::erase(file.bytes, '\r');
  const std::string expected_bytes =
      "before\nfa\u00e7ade \u2014 na\u00efve \U0001F600\nbetween\n"
      "bad \xff; cut \xe2\x82 end\n" +
      long_bytes + "\nafter\ntaken over: yes\n";
  harness::check_eq(file.exit_status, 0, "the probe's exit status");
  harness::check_eq(file.bytes, expected_bytes, "the bytes in the file");
}

}  // namespace

HARNESS_MAIN()
