// A test's own directory from the inside: the name it takes from the test's, its making, and its
// end with the test. What a run leaves on disk is the black-box suite's (golden rows test_dir*).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "capture/test_dir.hpp"
#include "capture/test_state.hpp"
#include "harness/harness.hpp"
#include "harness/test_dir.hpp"

namespace {

namespace fs = std::filesystem;
using harness::impl::make_test_dir;
using harness::impl::settle_test_dir;
using harness::impl::test_dir_stem;

// Holds strings and not views, since the long-name row builds its values at run time.
struct stem_case {
  std::string_view label;
  std::string name;
  std::string stem;
};

// Replacement goes byte by byte: "::" becomes two underscores, and two characters of two bytes
// each become four. A name of 100 bytes is cut to 64, and an empty one falls back to "test".
// Different names can therefore share a stem, as a:b and a/b would.
const stem_case stem_cases[] = {
    {"plain_name", "passes_at_once", "passes_at_once"},
    {"table_row", "parses::zero", "parses__zero"},
    {"typed_test", "fits::long_double", "fits__long_double"},
    {"dots_and_dashes_kept", "v1.2-beta", "v1.2-beta"},
    {"separators_and_reserved", R"(a b/c\d:e*f?g"h<i>j|k)", "a_b_c_d_e_f_g_h_i_j_k"},
    {"each_byte_of_utf8",
     "gr\xC3\xB6\xC3\x9F"
     "e",
     "gr____e"},
    {"long_name_cut", std::string(100, 'x'), std::string(64, 'x')},
    {"empty_name", "", "test"},
};

HARNESS_TABLE_TEST(stem_of, stem_cases) {
  harness::check_eq(test_dir_stem(row.name), row.stem);
}

// Uses this test's own directory as the parent. The first directory still exists at the second
// call, which therefore has to find another name.
HARNESS_TEST(made_once_per_call_never_shared) {
  const fs::path parent = harness::test_dir();
  auto first = make_test_dir(parent, "same::name");
  auto second = make_test_dir(parent, "same::name");
  harness::check(first.has_value() && second.has_value(), "both directories are made");
  harness::check(*first != *second, "the same test name never gives the same directory twice");
  for (const fs::path& made : {*first, *second}) {
    harness::check(fs::is_directory(made));
    harness::check(made.parent_path() == parent);
    // Only the stem and the dash are fixed; whatever follows is what tells the two apart.
    harness::check(made.filename().string().starts_with("same__name-"), [&] {
      return "named after the test: " + harness::quoted(made.filename().string());
    });
  }
}

// Just the last level is created, never the parent, and the final check confirms that the failed
// call left nothing behind.
HARNESS_TEST(a_parent_that_is_missing_is_an_error_naming_the_directory) {
  const fs::path missing = harness::test_dir() / "missing";
  const auto made = make_test_dir(missing, "some_test");
  harness::check(!made.has_value(), "no directory under a parent that does not exist");
  const std::string& message = made.error().message;
  harness::check(message.starts_with("harness::test_dir() could not make the test's directory"),
                 [&] { return "says what failed: " + harness::quoted(message); });
  harness::check(message.find(missing.string()) != std::string::npos,
                 [&] { return "names the directory: " + harness::quoted(message); });
  harness::check(!fs::exists(missing));
}

// Builds by hand the state of a test that has a directory, so settling can be tried without
// running one.
std::shared_ptr<harness::impl::test_context> context_with_directory(const fs::path& directory) {
  auto context = std::make_shared<harness::impl::test_context>();
  context->directory = directory;
  return context;
}

// The flag decides: false deletes the tree and returns nothing, true leaves it and returns a line
// with its path.
HARNESS_TEST(removed_with_everything_in_it_unless_kept) {
  const fs::path removed = harness::test_dir() / "removed";
  fs::create_directories(removed / "nested");
  // The temporary stream is closed at the end of this statement, so the file is complete and no
  // longer open when the directory is removed.
  std::ofstream(removed / "nested" / "file.txt") << "data\n";
  const auto passed = context_with_directory(removed);
  harness::check(!settle_test_dir(*passed, false).has_value(), "no line for a removed directory");
  harness::check(!fs::exists(removed));
  harness::check(passed->directory.empty(), "the context holds no directory any more");

  const fs::path kept = harness::test_dir() / "kept";
  fs::create_directories(kept);
  const auto failed = context_with_directory(kept);
  const auto line = settle_test_dir(*failed, true);
  harness::check(fs::is_directory(kept));
  harness::check(line.has_value(), "a line names the kept directory");
  harness::check_eq(*line, "note: the test's directory is kept: " + kept.string() + "\n");
}

// Without a directory in the context neither value of the flag yields a line, not even the one
// that asks to keep it.
HARNESS_TEST(a_test_that_never_asked_has_nothing_to_settle) {
  const auto context = std::make_shared<harness::impl::test_context>();
  harness::check(!settle_test_dir(*context, true).has_value());
  harness::check(!settle_test_dir(*context, false).has_value());
}

}  // namespace

HARNESS_MAIN()
