/*
 * Builds the help text as one string from the option table and a set of fixed notes. Each table
 * entry becomes a left part with its spelling and a description wrapped in a column of its own;
 * the notes go through the same word wrapper with a smaller indent. The table is walked twice,
 * first for ungated and then for gated entries, so each section keeps the table's order.
 */
#include <cstddef>
#include <string>
#include <string_view>

#include "cli/option_table.hpp"
#include "cli/usage.hpp"

namespace harness::impl {

namespace {

constexpr std::size_t line_width = 80;
constexpr std::size_t description_column = 28;

// Appends `text` word by word, starting new lines indented by `indent` so that no line passes
// line_width (a single longer word still gets a line of its own). `column` is where the first
// word starts.
void append_wrapped(std::string& out, std::string_view text, std::size_t indent,
                    std::size_t column) {
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t word_end = text.find(' ');
    const std::string_view word = text.substr(0, word_end);
    // The last word needs its own case: npos + 1 wraps to 0, so substr would return the whole text
    // again and the loop would not end.
    text = word_end == std::string_view::npos ? std::string_view() : text.substr(word_end + 1);
    if (word.empty()) {
      // Consecutive spaces yield empty words, which are dropped, so a gap of several spaces prints
      // as one.
      continue;
    }
    // The count includes the separating space. At column 75 a 4-letter word needs 5 and ends
    // exactly at 80, so it stays; a 5-letter word moves to the next line.
    const std::size_t needed = word.size() + (line_empty ? 0 : 1);
    if (!line_empty && column + needed > line_width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_empty = false;
  }
  out += '\n';
}

std::string spelling(const option_spec& entry) {
  std::string text = "  ";
  // An entry without a long name must have a short one, because short_name is appended here
  // unchecked.
  if (entry.long_name.empty()) {
    text += '-';
    text += entry.short_name;
  } else {
    // Four spaces stand in for a missing "-x, ", so long names start in the same column either
    // way.
    text += entry.short_name != '\0' ? std::string{'-', entry.short_name, ',', ' '} : "    ";
    text += "--";
    text += entry.long_name;
  }
  if (!entry.value_name.empty()) {
    text += ' ';
    text += entry.value_name;
  }
  return text;
}

void append_option(std::string& out, const option_spec& entry) {
  const std::string left = spelling(entry);
  out += left;
  // At least two spaces must separate spelling and description. A spelling of 26 characters still
  // fits before column 28; one of 27 gets a line to itself.
  if (left.size() + 2 > description_column) {
    out += '\n';
    out.append(description_column, ' ');
  } else {
    out.append(description_column - left.size(), ' ');
  }
  append_wrapped(out, entry.description, description_column, description_column);
}

void append_options(std::string& out, std::string_view heading, bool gated) {
  out += heading;
  out += '\n';
  for (const option_spec& entry : option_table) {
    // Hidden entries are left out of the help only; the parser's lookups do not check the flag.
    if (entry.gated == gated && !entry.hidden) {
      append_option(out, entry);
    }
  }
}

void append_note(std::string& out, std::string_view heading, std::string_view text) {
  out += '\n';
  out += heading;
  out += '\n';
  // The first line is indented by hand, since append_wrapped indents only the lines it starts
  // itself.
  out += "  ";
  append_wrapped(out, text, 2, 2);
}

}  // namespace

std::string usage_text(const std::string& program) {
  std::string out = "Usage: " + program + " [OPTIONS] [FILTERS...]\n\n";
  append_options(out, "Options:", false);
  out += '\n';
  append_options(out, "Gated options (only with -Z unstable-options):", true);
  append_note(out, "Filters:",
              "Without filters every test is selected. Each FILTER selects the tests whose names "
              "contain it (with --exact: whose names equal it); a test is selected when any filter "
              "selects it. --skip then drops tests the same way.");
  append_note(out, "Running in parallel:",
              "Tests run on threads of their own, by default as many at once as the machine has "
              "logical processors. --test-threads, or else the HARNESS_TEST_THREADS environment "
              "variable, sets that number; with 1 the tests run one after another.");
  append_note(out, "Order:",
              "Tests start in ascending byte order of their names; with more than one thread, "
              "results are reported as tests finish. --shuffle (or HARNESS_SHUFFLE set to anything "
              "but 0) starts them in a random order, --shuffle-seed (or HARNESS_SHUFFLE_SEED) in "
              "the order that the seed gives, the same on every machine.");
  append_note(out, "Output capture:",
              "What a test prints is captured and shown only when the test fails, or with "
              "--show-output. --no-capture, or HARNESS_NOCAPTURE set to anything but 0, lets it "
              "reach the console as the test runs.");
  append_note(out, "Time limits:",
              "--report-time and --ensure-time take per-kind limits from HARNESS_TEST_TIME_UNIT, "
              "HARNESS_TEST_TIME_INTEGRATION and HARNESS_TEST_TIME_DOCTEST, each written "
              "WARN_MS,CRITICAL_MS.");
  append_note(out, "Crashes and hangs:",
              "--isolate (or HARNESS_ISOLATE set to anything but 0) runs each test in a process "
              "of its own, so that a test that crashes or hangs fails alone and the run goes on; "
              "--force-run-in-process overrides it. HARNESS_TEST_TIMEOUT=SECONDS kills a test that "
              "runs longer (without --isolate it ends the run instead).");
  return out;
}

}  // namespace harness::impl
