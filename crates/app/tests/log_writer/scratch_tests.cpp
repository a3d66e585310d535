// The scratch directories of the tests live in a temporary directory that other users share:
// the helpers must refuse roots that someone else could control, and never follow a link while
// clearing a leftover.

#include <iostream>
#include <string>
#include <system_error>

#include "suite.hpp"

namespace log_writer_suite {
namespace {

/// A root name of this test's own, next to the scratch roots, cleared before use; this process's
/// alone, so that runs of the suite at the same time never clear each other's. Only for roots that
/// scratch_root refuses: one that it accepts stays locked until the process ends.
fs::path planted_root(std::string_view name) {
  const fs::path root = support::temporary_directory() /
                        (std::string(name) + support::user_suffix() + "-" + support::process_tag());
  harness::unwrap(support::remove_tree(root));
  return root;
}

void check_refused(const fs::path& root, std::string_view reason) {
  const auto refused = support::scratch_root(root.filename().string());
  const io_error error = expect_error(refused, reason);
  const harness::context here(std::string(reason) + ": " + app::logging::debug_form(error));
  harness::check(error.kind == io_error_kind::permission_denied, "the root is refused");
  harness::check(error.message.find("refusing to use scratch root") != std::string::npos,
                 "the message says why");
}

}  // namespace

HARNESS_TEST(scratch_root_that_is_a_link_is_refused_and_its_target_kept) {
  const fs::path target = fresh_dir("link_target");
  put_files(target, {{"precious", "p"}});
  const fs::path root = planted_root("brenvok_planted_link");
  std::error_code error;
  fs::create_directory_symlink(target, root, error);
  if (error) {
    harness::skip(std::string("cannot create a directory link here (") + error.message() + ")");
  }
  check_refused(root, "a root that is a link");
  const auto fresh = support::fresh_scratch_dir(root.filename().string(), "precious");
  static_cast<void>(expect_error(fresh, "a scratch directory through a linked root"));
  check_files(target, {{"precious", "p"}}, "the link's target");
  harness::unwrap(support::remove_tree(root));
  harness::check(!support::exists(root) && support::exists(target / "precious"),
                 "removing the link must leave its target alone");
}

HARNESS_TEST(scratch_root_of_another_user_is_refused) {
  if (!support::running_as_superuser()) {
    harness::skip("only the superuser can hand a directory to another user");
  }
  const fs::path root = planted_root("brenvok_planted_foreign");
  harness::unwrap(support::create_directories(root));
  harness::unwrap(support::give_to_nobody(root));
  check_refused(root, "a root owned by another user");
  harness::unwrap(support::remove_tree(root));
}

// Asked for by a child whose temporary directory is this test's own: a root that scratch_root
// accepts stays locked by the process that asked until it ends.
HARNESS_TEST(scratch_root_open_to_others_is_narrowed_to_its_owner) {
  const fs::path temp = fresh_dir("open_root_temp");
  const fs::path root = temp / "brenvok_planted_open";
  harness::unwrap(support::create_directories(root));
  fs::permissions(root, fs::perms::all);

  tests_support::child_process holder =
      start_sibling("scratch_root_holder", {root.filename().string()}, temp);
  const auto held = tests_support::read_line(holder);
  const auto ended = finish(holder);
  std::error_code error;
  const bool ours = held && held->rfind("holding ", 0) == 0 &&
                    fs::equivalent(held->substr(std::string_view("holding ").size()), root, error);
  harness::check(ours, "our own root should be used; the holder said " + held.value_or("nothing"));
  harness::check_eq(ended.exit_status, 0, "the holder's exit status");
#if !defined(_WIN32)
  const fs::perms left = fs::status(root).permissions();
  harness::check((left & (fs::perms::group_write | fs::perms::others_write)) == fs::perms::none,
                 "others must not be able to write below the root any more");
#endif
}

HARNESS_TEST(leftover_removal_never_follows_links) {
  const fs::path outside = fresh_dir("outside");
  put_files(outside / "kept_dir", {{"inside", "i"}});
  put_files(outside, {{"kept_file", "k"}});
  const fs::path leftover = fresh_dir("leftover");
  put_files(leftover / "sub", {{"brenvok.log", "old"}});
  std::error_code error;
  fs::create_directory_symlink(outside / "kept_dir", leftover / "sub" / "dir_link", error);
  if (!error) {
    fs::create_symlink(outside / "kept_file", leftover / "file_link", error);
  }
  if (error) {
    harness::skip(std::string("cannot create links here (") + error.message() + ")");
  }
  // A locked directory in the leftover, as a failed permission test leaves it.
  fs::permissions(leftover / "sub", fs::perms::owner_read | fs::perms::owner_exec);

  harness::unwrap(support::remove_tree(leftover));

  harness::check(!support::exists(leftover), "the leftover must be gone");
  check_files(outside, {{"kept_dir", "<directory>"}, {"kept_file", "k"}}, "outside the leftover");
  check_files(outside / "kept_dir", {{"inside", "i"}}, "behind the directory link");
}

// The temporary directory is looked up by name, not required to exist: the run makes it, with
// every missing parent, and the scratch tree in it.
HARNESS_TEST(logging_tests_pass_with_a_temporary_directory_that_does_not_exist_yet) {
  const fs::path missing = fresh_dir("missing_temp");
  const fs::path temp = missing / "not" / "there";
  tests_support::child_process run = start_sibling("logging_tests", {}, temp);
  const auto result = finish(run);
  harness::check_eq(result.exit_status, 0, "logging_tests:\n" + result.standard_output);
  const fs::path root = temp / "brenvok_logging_tests";
  for (const char* test_dir : {"creates_file", "appends_lines", "rotation_triggers",
                               "max_files_limit", "mirror_on", "mirror_off"}) {
    harness::expect(support::exists(root / test_dir / "brenvok.log"),
                    std::string(test_dir) + "/brenvok.log is missing");
  }
#if !defined(_WIN32)
  // Made for this user alone: nobody else had these directories before.
  for (const fs::path& made : {missing, missing / "not", temp, root}) {
    const fs::perms mode = fs::status(made).permissions() & fs::perms::all;
    harness::expect_eq(mode, fs::perms::owner_all, made.string() + " is owner-only");
  }
#endif
}

}  // namespace log_writer_suite
