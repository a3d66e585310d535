#include "model.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>

namespace fault_suite {

namespace {

constexpr std::string_view active_name = "brenvok.log";

/// The model's file system: a tree, the fault plan, and the trace of the watched calls.
struct model_fs {
  tree world;
  fault_plan plan;
  long seen = 0;
  std::vector<std::string> trace;
};

struct verdict {
  long index = 0;
  bool inject = false;
};

verdict decide(model_fs& fs, fs_op op) {
  verdict v;
  if (std::find(fs.plan.ops.begin(), fs.plan.ops.end(), op) == fs.plan.ops.end()) {
    return v;
  }
  v.index = ++fs.seen;
  v.inject = fs.plan.fail_at > 0 &&
             (v.index == fs.plan.fail_at || (fs.plan.persistent && v.index > fs.plan.fail_at));
  return v;
}

/// Appends a trace line as the shim writes it; `error` 0 is success.
void record(model_fs& fs, const verdict& v, fs_op op, const std::string& path,
            const std::string& second, std::optional<std::size_t> bytes, int error,
            std::optional<std::size_t> written = std::nullopt) {
  std::string line = v.index > 0 ? std::to_string(v.index) : std::string("-");
  line += ' ';
  line += name_of(op);
  line += ' ' + path;
  if (!second.empty()) {
    line += ' ' + second;
  }
  if (bytes) {
    line += ' ' + std::to_string(*bytes);
  }
  if (error == 0) {
    line += written ? " ok " + std::to_string(*written) : std::string(" ok");
  } else if (error < 0) {
    line += " end";
  } else {
    line += " fail " + std::to_string(error);
  }
  if (v.inject) {
    line += " injected";
  }
  fs.trace.push_back(std::move(line));
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool is_directory(const model_fs& fs, const std::string& path) {
  return fs.world.directories.count(path) != 0;
}

bool is_file(const model_fs& fs, const std::string& path) {
  return fs.world.files.count(path) != 0;
}

/// The error that resolving the parent of `path` gives, or 0 when the parent is a directory.
int parent_error(const model_fs& fs, const std::string& path) {
  if (path == ".") {
    return 0;
  }
  const std::string parent = parent_of(path);
  if (is_directory(fs, parent)) {
    return 0;
  }
  if (is_file(fs, parent)) {
    return ENOTDIR;
  }
  const int above = parent_error(fs, parent);
  return above != 0 ? above : ENOENT;
}

/// Runs a path call: the injected error, or `effect`'s errno (0 on success).
template <class Effect>
int path_call(model_fs& fs, fs_op op, const std::string& path, const std::string& second,
              Effect effect) {
  const verdict v = decide(fs, op);
  const int error = v.inject ? fs.plan.error : effect();
  record(fs, v, op, path, second, std::nullopt, error);
  return error;
}

/// stat: 0 with the entry's kind and size, or an errno.
struct stat_result {
  int error = 0;
  bool directory = false;
  std::uint64_t size = 0;
};

stat_result fs_stat(model_fs& fs, const std::string& path) {
  stat_result result;
  result.error = path_call(fs, fs_op::stat, path, "", [&] {
    if (is_directory(fs, path)) {
      result.directory = true;
      return 0;
    }
    if (const auto file = fs.world.files.find(path); file != fs.world.files.end()) {
      result.size = file->second.size();
      return 0;
    }
    const int above = parent_error(fs, path);
    return above != 0 ? above : ENOENT;
  });
  return result;
}

int fs_mkdir(model_fs& fs, const std::string& path) {
  return path_call(fs, fs_op::mkdir, path, "", [&] {
    if (is_directory(fs, path) || is_file(fs, path)) {
      return EEXIST;
    }
    if (const int above = parent_error(fs, path); above != 0) {
      return above;
    }
    fs.world.directories.insert(path);
    return 0;
  });
}

/// Opens `path` for appending, creating an empty file when missing.
int fs_open_append(model_fs& fs, const std::string& path) {
  return path_call(fs, fs_op::open, path, "", [&] {
    if (is_directory(fs, path)) {
      return EISDIR;
    }
    if (!is_file(fs, path)) {
      if (const int above = parent_error(fs, path); above != 0) {
        return above;
      }
      fs.world.files[path] = "";
    }
    return 0;
  });
}

int fs_open_directory(model_fs& fs, const std::string& path) {
  return path_call(fs, fs_op::open, path, "", [&] {
    if (is_directory(fs, path)) {
      return 0;
    }
    if (is_file(fs, path)) {
      return ENOTDIR;
    }
    const int above = parent_error(fs, path);
    return above != 0 ? above : ENOENT;
  });
}

/// Reads the whole listing of `dir`, one readdir per entry (with "." and "..") and one for the
/// end; 0 or the errno of the failed read.
int fs_read_listing(model_fs& fs, const std::string& dir) {
  std::size_t entries = 2;
  const std::string prefix = dir == "." ? std::string() : dir + "/";
  auto directly_inside = [&](const std::string& path) {
    return path != "." && path.size() > prefix.size() &&
           path.compare(0, prefix.size(), prefix) == 0 &&
           path.find('/', prefix.size()) == std::string::npos;
  };
  entries += static_cast<std::size_t>(
      std::count_if(fs.world.files.begin(), fs.world.files.end(),
                    [&](const auto& file) { return directly_inside(file.first); }));
  entries += static_cast<std::size_t>(
      std::count_if(fs.world.directories.begin(), fs.world.directories.end(), directly_inside));
  for (std::size_t i = 0; i <= entries; ++i) {
    const verdict v = decide(fs, fs_op::readdir);
    const int error = v.inject ? fs.plan.error : (i == entries ? -1 : 0);
    record(fs, v, fs_op::readdir, dir, "", std::nullopt, error);
    if (error > 0) {
      return error;
    }
  }
  return 0;
}

/// Closing: the descriptor goes whatever is reported, and the log writer ignores the result.
void fs_close(model_fs& fs, const std::string& path) {
  path_call(fs, fs_op::close, path, "", [] { return 0; });
}

/// One write call of `bytes` at the end of `path`: how many bytes went in, or an errno.
struct write_result {
  int error = 0;
  std::size_t written = 0;
};

write_result fs_write(model_fs& fs, const std::string& path, std::string_view bytes) {
  const verdict v = decide(fs, fs_op::write);
  write_result result;
  std::size_t allowed = bytes.size();
  if (v.inject && fs.plan.short_write < 0) {
    result.error = fs.plan.error;
  } else {
    if (v.inject) {
      allowed = std::min(allowed, static_cast<std::size_t>(fs.plan.short_write));
    }
    std::string& content = fs.world.files[path];
    if (fs.plan.file_size_limit) {
      const std::uint64_t limit = *fs.plan.file_size_limit;
      if (content.size() >= limit && allowed > 0) {
        result.error = EFBIG;
      } else {
        allowed = static_cast<std::size_t>(std::min<std::uint64_t>(
            allowed, limit - std::min<std::uint64_t>(limit, content.size())));
      }
    }
    if (result.error == 0) {
      content.append(bytes.substr(0, allowed));
      result.written = allowed;
    }
  }
  record(fs, v, fs_op::write, path, "", bytes.size(), result.error,
         result.error == 0 ? std::optional<std::size_t>(result.written) : std::nullopt);
  return result;
}

int fs_rename(model_fs& fs, const std::string& from, const std::string& to) {
  return path_call(fs, fs_op::rename, from, to, [&] {
    const auto source = fs.world.files.find(from);
    if (source == fs.world.files.end()) {
      return ENOENT;
    }
    std::string content = std::move(source->second);
    fs.world.files.erase(source);
    fs.world.files[to] = std::move(content);
    return 0;
  });
}

int fs_unlink(model_fs& fs, const std::string& path) {
  return path_call(fs, fs_op::unlink, path, "", [&] {
    if (is_directory(fs, path)) {
      return EISDIR;
    }
    return fs.world.files.erase(path) == 1 ? 0 : ENOENT;
  });
}

/// Rotation's existence check: 1 when there, 0 when absent, or the errno of a failed stat that
/// does not mean absence (the rotation stops there rather than overwrite what it cannot see).
int presence(model_fs& fs, const std::string& path, bool& present) {
  const int error = fs_stat(fs, path).error;
  present = error == 0;
  return error == ENOENT || error == ENOTDIR ? 0 : error;
}

std::string archive(std::size_t index) {
  return std::string(active_name) + "." + std::to_string(index);
}

/// The archive index of a listed file name, or nothing: "brenvok.log." in any ASCII letter case
/// (the archive itself where the file system folds case; the shift then looks it up by its own
/// name) and a decimal number without leading zeros.
std::optional<std::size_t> index_of(std::string_view name) {
  const std::string prefix = std::string(active_name) + ".";
  const auto same_letter = [](char expected, char c) {
    return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == expected;
  };
  if (name.size() <= prefix.size() ||
      !std::equal(prefix.begin(), prefix.end(), name.begin(), same_letter)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size());
  if (digits[0] == '0' || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(std::stoull(std::string(digits)));
}

/// Creates `dir` and its missing parents: a directory that is there is success, anything else
/// in the way is ENOTDIR, a missing one is made after its parent; the first failed call ends it.
int create_tree(model_fs& fs, const std::string& dir) {
  const stat_result found = fs_stat(fs, dir);
  if (found.error == 0) {
    return found.directory ? 0 : ENOTDIR;
  }
  if (found.error != ENOENT && found.error != ENOTDIR) {
    return found.error;
  }
  if (dir != ".") {
    if (const int error = create_tree(fs, parent_of(dir)); error != 0) {
      return error;
    }
  }
  const int made = fs_mkdir(fs, dir);
  if (made == EEXIST) {
    const stat_result again = fs_stat(fs, dir);
    if (again.error == 0 && again.directory) {
      return 0;
    }
  }
  return made;
}

/// Moves archive `i` onto `i` + 1 when it is there, deleting what holds that number first.
int shift(model_fs& fs, const std::string& dir, std::size_t i) {
  const std::string source = join(dir, archive(i));
  bool source_present = false;
  if (const int error = presence(fs, source, source_present); error != 0) {
    return error;
  }
  if (!source_present) {
    return 0;
  }
  const std::string target = join(dir, archive(i + 1));
  bool target_present = false;
  if (const int error = presence(fs, target, target_present); error != 0) {
    return error;
  }
  if (target_present) {
    if (const int error = fs_unlink(fs, target); error != 0) {
      return error;
    }
  }
  return fs_rename(fs, source, target);
}

bool refused(int error) {
  return error == EACCES || error == EPERM;
}

int rotate(model_fs& fs, const std::string& dir, std::size_t max_files) {
  // The archives to shift are found by listing the directory once; a missing one holds none, and
  // where listing is refused every index below max_files is tried, highest first.
  if (max_files >= 2) {
    std::vector<std::size_t> indices;
    bool walk_every_index = false;
    const int opened = fs_open_directory(fs, dir);
    if (opened == 0) {
      const int listed = fs_read_listing(fs, dir);
      fs_close(fs, dir);
      if (refused(listed)) {
        walk_every_index = true;
      } else if (listed != 0) {
        return listed;
      }
      const std::string prefix = dir == "." ? std::string() : dir + "/";
      for (const auto& [path, content] : fs.world.files) {
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos) {
          const auto index = index_of(std::string_view(path).substr(prefix.size()));
          if (index && *index < max_files) {
            indices.push_back(*index);
          }
        }
      }
    } else if (refused(opened)) {
      walk_every_index = true;
    } else if (opened != ENOENT && opened != ENOTDIR) {
      return opened;
    }
    if (walk_every_index) {
      indices.clear();
      for (std::size_t i = max_files - 1; i >= 1; --i) {
        indices.push_back(i);
      }
    }
    std::sort(indices.begin(), indices.end(), std::greater<>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (const std::size_t i : indices) {
      if (const int error = shift(fs, dir, i); error != 0) {
        return error;
      }
    }
  }
  const std::string active = join(dir, active_name);
  bool active_present = false;
  if (const int error = presence(fs, active, active_present); error != 0) {
    return error;
  }
  if (active_present) {
    if (const int error = fs_rename(fs, active, join(dir, archive(1))); error != 0) {
      return error;
    }
  }
  // The overflow archive is only deleted: a check that fails for any reason counts as absent.
  const std::string overflow = join(dir, archive(max_files + 1));
  if (fs_stat(fs, overflow).error == 0) {
    if (const int error = fs_unlink(fs, overflow); error != 0) {
      return error;
    }
  }
  return 0;
}

/// Hands `bytes` to the file, continuing after short writes.
int append(model_fs& fs, const std::string& path, std::string_view bytes) {
  while (!bytes.empty()) {
    const write_result result = fs_write(fs, path, bytes);
    if (result.error != 0) {
      return result.error;
    }
    if (result.written == 0) {
      return write_zero_error;
    }
    bytes.remove_prefix(result.written);
  }
  return 0;
}

model_outcome finish(model_fs& fs, int error, std::string mirrored = {}) {
  model_outcome outcome;
  if (error != 0) {
    outcome.error = error;
  }
  outcome.mirrored = std::move(mirrored);
  outcome.trace = std::move(fs.trace);
  outcome.after = std::move(fs.world);
  return outcome;
}

}  // namespace

std::string_view name_of(fs_op op) {
  switch (op) {
    case fs_op::mkdir:
      return "mkdir";
    case fs_op::stat:
      return "stat";
    case fs_op::open:
      return "open";
    case fs_op::readdir:
      return "readdir";
    case fs_op::write:
      return "write";
    case fs_op::rename:
      return "rename";
    case fs_op::unlink:
      return "unlink";
    case fs_op::close:
      return "close";
  }
  return "?";
}

std::string join(const std::string& dir, std::string_view name) {
  return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

model_outcome model_write_log_line(const tree& start, const fault_plan& plan,
                                   const std::string& dir, const model_config& config,
                                   std::string_view line) {
  model_fs fs{start, plan, 0, {}};
  if (const int error = create_tree(fs, dir); error != 0) {
    return finish(fs, error);
  }
  const std::string active = join(dir, active_name);
  // A size that cannot be read means no active file: no rotation.
  if (const stat_result found = fs_stat(fs, active);
      found.error == 0 && found.size >= config.max_bytes) {
    if (const int error = rotate(fs, dir, config.max_files); error != 0) {
      return finish(fs, error);
    }
  }
  if (const int error = fs_open_append(fs, active); error != 0) {
    return finish(fs, error);
  }
  int error = line.empty() ? 0 : append(fs, active, line);
  if (error == 0) {
    error = append(fs, active, "\n");
  }
  const std::string mirrored =
      error == 0 && config.mirror_to_console ? std::string(line) + "\n" : std::string();
  fs_close(fs, active);
  return finish(fs, error, mirrored);
}

model_outcome model_rotate_logs(const tree& start, const fault_plan& plan, const std::string& dir,
                                std::size_t max_files) {
  model_fs fs{start, plan, 0, {}};
  return finish(fs, rotate(fs, dir, max_files));
}

std::string render(const tree& t) {
  std::string text = "{";
  for (const std::string& dir : t.directories) {
    text += " " + dir + "/";
  }
  for (const auto& [path, content] : t.files) {
    text += " " + path + ": \"";
    for (const char c : content) {
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    text += '"';
  }
  return text + " }";
}

}  // namespace fault_suite
