#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/source_location.hpp"

// Which sections (HARNESS_SECTION) a test's body has shown so far and which it still has to run:
// the body runs once per leaf section, and each run enters one path of sections not yet done.
namespace harness::impl {

struct section_node {
  std::string name;
  source_location where;
  std::size_t parent = 0;
  std::vector<std::size_t> children{};  // in the order the body reached them
  bool done = false;                    // ran, or abandoned by a failure: no run enters it again
  bool seen_to_end = false;             // a run went through its whole code: all children known
  bool entered_child = false;           // in the current run
};

/// The sections of one test, across its runs. Node 0 is the body itself, made when the body
/// reaches its first section: a test without sections allocates nothing.
struct section_tracker {
  std::vector<section_node> nodes{};
  std::vector<std::size_t> open{};  // the sections the current run is in, outermost first
  std::thread::id owner{};          // the test's own thread: the only one that enters sections
};

/// Readies `tracker` for another run of the body on the calling thread.
void begin_section_run(section_tracker& tracker);

/// The body reached the section `name` at `where`: true when this run enters it (the first
/// section not yet done that the run reaches at its level, if the run has entered none there).
bool enter_section(section_tracker& tracker, std::string_view name, const source_location& where);

/// The run leaves the section it entered last; `unwinding` when an exception takes it out.
void leave_section(section_tracker& tracker, bool unwinding);

/// Ends a run of the body (`unwound` when it ended by an exception); true when the body must run
/// again for sections not yet done.
bool end_section_run(section_tracker& tracker, bool unwound);

/// "a / b": the names of the open sections, outermost first; empty outside any.
std::string open_section_path(const section_tracker& tracker);

}  // namespace harness::impl
