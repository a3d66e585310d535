#include "capture/sections.hpp"

#include <algorithm>
#include <cstring>

namespace harness::impl {

namespace {

bool same_place(const source_location& a, const source_location& b) {
  return a.line == b.line && a.column == b.column && std::strcmp(a.file, b.file) == 0;
}

/// How a node is left: either way, a node that entered no child in this run was this run's leaf
/// and is done (abandoned when an exception ended it: reaching the rest of it means failing
/// again). One that entered a child is done once all its children are and they are all known.
void leave_node(section_tracker& tracker, std::size_t index, bool unwinding) {
  section_node& node = tracker.nodes[index];
  if (!unwinding) {
    node.seen_to_end = true;
  }
  const bool children_done =
      std::all_of(node.children.begin(), node.children.end(),
                  [&](std::size_t child) { return tracker.nodes[child].done; });
  node.done = !node.entered_child || (node.seen_to_end && children_done);
}

}  // namespace

void begin_section_run(section_tracker& tracker) {
  tracker.owner = std::this_thread::get_id();
  tracker.open.clear();
  for (section_node& node : tracker.nodes) {
    node.entered_child = false;
  }
  if (!tracker.nodes.empty()) {
    tracker.open.push_back(0);
  }
}

bool enter_section(section_tracker& tracker, std::string_view name, const source_location& where) {
  if (tracker.nodes.empty()) {
    tracker.nodes.push_back({.name = {}, .where = {}});
    tracker.open.push_back(0);
  }
  const std::size_t parent = tracker.open.back();
  const auto& siblings = tracker.nodes[parent].children;
  // A section is its name at its place: the same name elsewhere is another section, and the same
  // statement reached again (a loop) with the same name is the one already known.
  const auto known = std::find_if(siblings.begin(), siblings.end(), [&](std::size_t sibling) {
    const section_node& node = tracker.nodes[sibling];
    return node.name == name && same_place(node.where, where);
  });
  std::size_t index = 0;
  if (known != siblings.end()) {
    index = *known;
  } else {
    index = tracker.nodes.size();
    tracker.nodes.push_back({.name = std::string(name), .where = where, .parent = parent});
    tracker.nodes[parent].children.push_back(index);
  }
  if (tracker.nodes[parent].entered_child || tracker.nodes[index].done) {
    return false;
  }
  tracker.nodes[parent].entered_child = true;
  tracker.open.push_back(index);
  return true;
}

void leave_section(section_tracker& tracker, bool unwinding) {
  if (tracker.open.size() < 2) {
    return;
  }
  leave_node(tracker, tracker.open.back(), unwinding);
  tracker.open.pop_back();
}

bool end_section_run(section_tracker& tracker, bool unwound) {
  if (tracker.nodes.empty()) {
    return false;
  }
  // Guards close their sections; one left open never had its guard destroyed (a longjmp).
  while (tracker.open.size() > 1) {
    leave_section(tracker, true);
  }
  leave_node(tracker, 0, unwound);
  tracker.open.clear();
  return !tracker.nodes[0].done;
}

std::string open_section_path(const section_tracker& tracker) {
  std::string path;
  for (std::size_t i = 1; i < tracker.open.size(); ++i) {
    if (i > 1) {
      path += " / ";
    }
    path += tracker.nodes[tracker.open[i]].name;
  }
  return path;
}

}  // namespace harness::impl
