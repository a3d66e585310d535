/*
 * Derives a CPU count from cgroup texts in steps that the caller joins. parse_mountinfo tells
 * where each hierarchy is mounted and parse_proc_cgroup where the process sits in it;
 * limit_folders combines the two into the folders to look in. The limit texts found there go to
 * cpus_from_cpu_max or cpus_from_cfs. Nothing here opens a file, and unusable input gives an empty
 * result.
 */
#include "platform/cpu_limit.hpp"

#include <charconv>
#include <cstdint>

namespace harness::impl::platform::cpu_limit {

namespace {

// Keeps empty parts, so the result has at least one element: "a,,b" gives three parts and an empty
// text gives one. The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // For the last part `end` is npos, and substr clamps the huge count to what is left.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  return text;
}

// mountinfo writes blanks, tabs, line feeds and backslashes in paths as "\ooo".
std::string unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // An escape needs three more characters, all octal digits: "\040" becomes a space. A backslash
    // without them is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      int value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + 3, value, 8);
      if (error == std::errc() && end == digits.data() + 3) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Compares whole items, so "cpu,cpuacct" contains "cpu" but "cpuset" does not.
bool contains_word(std::string_view list, std::string_view word) {
  for (const std::string_view item : split(list, ',')) {
    if (item == word) {
      return true;
    }
  }
  return false;
}

// The whole trimmed text must be one number that fits; empty text, trailing characters and
// overflow give nothing. Negative numbers pass and are left to cpus_for.
std::optional<std::int64_t> integer(std::string_view text) {
  text = trimmed(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Rounds up: 150000 over 100000 gives 249999 / 100000 = 2, while exactly 200000 also gives 2.
std::optional<std::size_t> cpus_for(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) {
    return std::nullopt;
  }
  // A quota of 1.5 periods lets 2 threads make progress at once.
  return static_cast<std::size_t>((quota + period - 1) / period);
}

}  // namespace

mounts parse_mountinfo(std::string_view mountinfo) {
  mounts found;
  for (const std::string_view line : split(mountinfo, '\n')) {
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS
    const std::vector<std::string_view> fields = split(line, ' ');
    std::size_t dash = 0;
    // The number of optional fields varies, so the fields after the dash are counted from the
    // dash, not from the start of the line.
    while (dash < fields.size() && fields[dash] != "-") {
      ++dash;
    }
    // Guarantees that fields 3 and 4 and the three after the dash exist. It also drops lines
    // without a dash and the empty part after the final line feed.
    if (dash < 5 || dash + 3 >= fields.size()) {
      continue;
    }
    const std::string_view type = fields[dash + 1];
    const mount entry{unescaped(fields[4]), unescaped(fields[3])};
    // The first mount of each hierarchy is kept and later ones are ignored.
    if (type == "cgroup2" && !found.unified) {
      found.unified = entry;
    } else if (type == "cgroup" && !found.cpu_controller &&
               contains_word(fields[dash + 3], "cpu")) {
      found.cpu_controller = entry;
    }
  }
  return found;
}

membership parse_proc_cgroup(std::string_view proc_cgroup) {
  membership found;
  for (const std::string_view line : split(proc_cgroup, '\n')) {
    // ID:CONTROLLERS:PATH, where the path may itself contain colons.
    const std::size_t first = line.find(':');
    // Only the first two colons separate fields; whatever follows them belongs to the path.
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) {
      continue;
    }
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      found.unified = path;
    } else if (contains_word(controllers, "cpu")) {
      found.cpu_controller = path;
    }
  }
  return found;
}

std::vector<std::string> limit_folders(const mount& at, std::string_view cgroup_path) {
  std::string_view root = at.root;
  // Trailing slashes go so that the prefix comparison works, but a lone "/" stays because it is
  // handled as a case of its own.
  while (root.size() > 1 && root.back() == '/') {
    root.remove_suffix(1);
  }
  std::string_view relative;
  if (root == "/") {
    relative = cgroup_path;
  } else if (cgroup_path == root) {
    // The slash test in the next branch stops "/a/bc" from counting as inside the root "/a/b".
    relative = "";
  } else if (cgroup_path.substr(0, root.size()) == root && cgroup_path.size() > root.size() &&
             cgroup_path[root.size()] == '/') {
    relative = cgroup_path.substr(root.size());
  } else {
    return {};
  }
  std::vector<std::string> folders;
  std::string current(relative);
  // A path of "/" becomes empty here, so the mount point is listed once.
  while (!current.empty() && current.back() == '/') {
    current.pop_back();
  }
  // With the mount point "/m" and "/a/b" left, this yields "/m/a/b", "/m/a" and "/m". What is left
  // must start with a slash, so that each erase finds one to cut at.
  while (true) {
    folders.push_back(at.point + current);
    if (current.empty()) {
      return folders;
    }
    current.erase(current.rfind('/'));
  }
}

std::optional<std::size_t> cpus_from_cpu_max(std::string_view text) {
  const std::vector<std::string_view> fields = split(trimmed(text), ' ');
  // "max 100000" sets no limit and so gives nothing, while "150000 100000" goes on to give 2.
  if (fields.size() != 2 || fields[0] == "max") {
    return std::nullopt;
  }
  const auto quota = integer(fields[0]);
  const auto period = integer(fields[1]);
  if (!quota || !period) {
    return std::nullopt;
  }
  return cpus_for(*quota, *period);
}

// An unlimited quota of -1 parses as a number and is turned into nothing by cpus_for.
std::optional<std::size_t> cpus_from_cfs(std::string_view quota, std::string_view period) {
  const auto q = integer(quota);
  const auto p = integer(period);
  if (!q || !p) {
    return std::nullopt;
  }
  return cpus_for(*q, *p);
}

}  // namespace harness::impl::platform::cpu_limit
