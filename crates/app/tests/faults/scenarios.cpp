/*
 * Builds the table of starting trees and log calls that the fault tests run against both the real
 * log writer and the model. Each builder returns fresh values, so a test may change its copy, as
 * the file-size-limit test does with the active file. Tests look cases up by name, so a renamed
 * scenario must be renamed there too.
 */
#include "scenarios.hpp"

#include <map>
#include <string>

#include "harness/harness.hpp"

namespace fault_suite {

namespace {

const std::string full(16, 'A');  // exactly max_bytes 16: rotated before the next line

// Keys are bare file names; each lands under logs/, so "brenvok.log" becomes "logs/brenvok.log".
// The map is taken by value so that its contents can be moved out.
tree in_logs(std::map<std::string, std::string> files) {
  tree t{{".", "logs"}, {}};
  for (auto& [name, content] : files) {
    t.files["logs/" + name] = std::move(content);
  }
  return t;
}

}  // namespace

std::vector<scenario> plain_writes() {
  // The first case needs two missing levels, logs and logs/nested: the strace tests fail its first
  // and its second mkdir.
  return {
      {"write_into_a_fresh_directory",
       tree{{"."}, {}},
       "logs/nested",
       call_kind::write,
       {3, 1024, true},
       "hello"},
      {"write_onto_an_existing_active_file",
       in_logs({{"brenvok.log", "earlier\n"}, {"brenvok.log.1", "B"}}),
       "logs",
       call_kind::write,
       {3, 1024, true},
       "later"},
  };
}

std::vector<scenario> rotating_writes() {
  // With max_files 2, .3 is the overflow archive; with 0 or 1 the tree starts with archives beyond
  // that.
  const tree archives = in_logs({{"brenvok.log", full},
                                 {"brenvok.log.1", "B"},
                                 {"brenvok.log.2", "C"},
                                 {"brenvok.log.3", "D"}});
  return {
      {"write_rotating_with_max_files_0", archives, "logs", call_kind::write, {0, 16, true}, "new"},
      {"write_rotating_with_max_files_1", archives, "logs", call_kind::write, {1, 16, true}, "new"},
      {"write_rotating_with_max_files_2", archives, "logs", call_kind::write, {2, 16, true}, "new"},
      // A gap at .1: .2 moves onto .3 (deleting it first), .4 is the overflow archive.
      {"write_rotating_with_max_files_3_and_a_gap",
       in_logs({{"brenvok.log", full},
                {"brenvok.log.2", "C"},
                {"brenvok.log.3", "D"},
                {"brenvok.log.4", "E"}}),
       "logs",
       call_kind::write,
       {3, 16, true},
       "new"},
  };
}

std::vector<scenario> direct_rotations() {
  return {
      {"rotate_logs_with_max_files_3",
       in_logs({{"brenvok.log", "A"},
                {"brenvok.log.1", "B"},
                {"brenvok.log.2", "C"},
                {"brenvok.log.3", "D"},
                {"brenvok.log.4", "E"}}),
       "logs",
       call_kind::rotate,
       {3, 0, false},
       ""},
      // Names that are archives' but for letter case: one more lookup each, by the archive's
      // own name, which a file system that tells case apart answers with "absent".
      {"rotate_logs_beside_archive_names_in_other_letter_cases",
       in_logs({{"brenvok.log", "A"},
                {"BRENVOK.LOG.1", "B"},
                {"brenvok.log.1", "b"},
                {"Brenvok.Log.2", "C"}}),
       "logs",
       call_kind::rotate,
       {3, 0, false},
       ""},
      {"rotate_logs_in_a_missing_directory",
       tree{{"."}, {}},
       "logs",
       call_kind::rotate,
       {3, 0, false},
       ""},
  };
}

scenario scenario_named(std::string_view name) {
  for (const auto& group : {plain_writes(), rotating_writes(), direct_rotations()}) {
    for (const scenario& s : group) {
      if (s.name == name) {
        // Returned by copy, because the groups are temporaries that end with the loop. The first
        // match wins, so names must be unique across the groups.
        return s;
      }
    }
  }
  // No return follows, so this call must not come back.
  harness::fail("no scenario named " + std::string(name));
}

}  // namespace fault_suite
