#include <brenvok/logging.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/console.hpp"
#include "platform/file.hpp"

namespace app::logging {

namespace impl {

/// Closes the file when the call returns, on every path, ignoring the result.
struct file_closer {
  platform::append_file file;
  explicit file_closer(platform::append_file opened) noexcept : file(opened) {}
  file_closer(const file_closer&) = delete;
  file_closer& operator=(const file_closer&) = delete;
  ~file_closer() { platform::close(file); }
};

/// `c` in lower case when it is an ASCII capital letter, otherwise unchanged.
template <class Char>
Char ascii_lower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

/// How a name is compared with the archives' names: exactly, or ignoring ASCII letter case.
enum class letter_case { exact, ignored };

template <class Char>
std::optional<std::size_t> parse_archive_index(std::basic_string_view<Char> name,
                                               letter_case letters) {
  constexpr std::string_view prefix = "brenvok.log.";
  const auto same = [letters](char expected, Char c) {
    return letters == letter_case::ignored ? ascii_lower(c) == Char(expected) : c == Char(expected);
  };
  if (name.size() <= prefix.size() ||
      !std::equal(prefix.begin(), prefix.end(), name.begin(), same)) {
    return std::nullopt;
  }
  name.remove_prefix(prefix.size());
  if (name.front() == Char('0')) {
    return std::nullopt;  // "0" is no archive and "07" is not how archive 7 is written
  }
  std::size_t index = 0;
  for (const Char c : name) {
    if (c < Char('0') || c > Char('9')) {
      return std::nullopt;
    }
    const auto digit = static_cast<std::size_t>(c - Char('0'));
    if (index > (std::numeric_limits<std::size_t>::max() - digit) / 10) {
      return std::nullopt;  // beyond any max_files, so never touched by a rotation
    }
    index = index * 10 + digit;
  }
  return index;
}

/// Creates `dir` and every missing parent, parents first. Unlike std::filesystem's
/// create_directories, which takes a parent whose metadata cannot be read for a missing one and
/// then reports the child's not-found, every failed step comes back as that step reported it.
io_result<void> create_directory_tree(const std::filesystem::path& dir) {
  BRENVOK_ASSIGN_OR_RETURN(const platform::directory_state state,
                           platform::directory_state_of(dir));
  if (state == platform::directory_state::directory) {
    return {};
  }
  if (state == platform::directory_state::other) {
    return io_unexpected(platform::error_from_code(std::make_error_code(std::errc::not_a_directory),
                                                   "mkdir", {dir}));
  }
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    BRENVOK_RETURN_IF_ERROR(create_directory_tree(parent));
  }
  auto made = platform::make_directory(dir);
  if (!made && made.error().kind == io_error_kind::already_exists) {
    // Someone else made it meanwhile, or the path ends in "." or "..": fine if a directory.
    const auto again = platform::directory_state_of(dir);
    if (again && *again == platform::directory_state::directory) {
      return {};
    }
  }
  return made;
}

using archive_indices = std::vector<std::size_t>;

/// Indices of the archives in `dir` that the shift may move (1 to `max_files` - 1), highest first,
/// from one listing of the directory, so that the work follows the files present whatever
/// `max_files` is. Nothing when listing is refused, as in a directory that may be written and
/// searched but not read; a missing directory holds no archives.
///
/// A listed name that is an archive's but for ASCII case (BRENVOK.LOG.1) gives its index too: on a
/// file system that folds case (FAT, NTFS) it is that archive, and missing it would let the
/// rename of the active file replace it. Whether it is, the file system itself decides: the shift
/// looks every archive up by its own lower-case name, which finds such an entry only where names
/// fold; where they do not, the entry stays a stranger, untouched, at the cost of one lookup.
io_result<std::optional<archive_indices>> listed_archives(const std::filesystem::path& dir,
                                                          std::size_t max_files) {
  archive_indices indices;
  std::error_code error;
  std::filesystem::directory_iterator entry(dir.empty() ? std::filesystem::path(".") : dir, error);
  const std::filesystem::directory_iterator end;
  for (; !error && entry != end; entry.increment(error)) {
    const std::filesystem::path name = entry->path().filename();
    const auto index = parse_archive_index(
        std::basic_string_view<std::filesystem::path::value_type>(name.native()),
        letter_case::ignored);
    if (index && *index < max_files) {
      indices.push_back(*index);
    }
  }
  if (error) {
    io_error failure = platform::error_from_code(error, "list", {dir});
    if (failure.kind == io_error_kind::not_found ||
        failure.kind == io_error_kind::not_a_directory) {
      return std::optional<archive_indices>(archive_indices{});
    }
    if (failure.kind == io_error_kind::permission_denied) {
      return std::optional<archive_indices>();
    }
    return io_unexpected(std::move(failure));
  }
  // brenvok.log.1 and BRENVOK.LOG.1 side by side (where case matters) give one index.
  std::sort(indices.begin(), indices.end(), std::greater<>());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return std::optional<archive_indices>(std::move(indices));
}

/// Whether `path` is there. A failure to read its metadata for any reason but its absence is an
/// error: counting such a file as absent would let a later move of the rotation overwrite it.
/// A symbolic link that loops is the exception: it holds no data, so a move may replace it, and
/// stopping there would fail every later rotation of the directory. (One that leads nowhere
/// already reads as absent.)
io_result<bool> present(const std::filesystem::path& path) {
  const io_result<platform::directory_state> state = platform::directory_state_of(path);
  if (!state) {
    if (state.error().kind == io_error_kind::filesystem_loop && platform::is_symbolic_link(path)) {
      return false;
    }
    return io_unexpected(state.error());
  }
  return *state != platform::directory_state::missing;
}

/// Moves archive `index` of `dir` onto `index` + 1, deleting what holds that number first; nothing
/// when archive `index` is absent.
io_result<void> shift_archive(const std::filesystem::path& dir, std::size_t index) {
  const std::filesystem::path source = dir / archive_name(index);
  BRENVOK_ASSIGN_OR_RETURN(const bool source_present, present(source));
  if (!source_present) {
    return {};
  }
  const std::filesystem::path target = dir / archive_name(index + 1);
  BRENVOK_ASSIGN_OR_RETURN(const bool target_present, present(target));
  if (target_present) {
    BRENVOK_RETURN_IF_ERROR(platform::remove_file(target));
  }
  return platform::rename_replacing(source, target);
}

}  // namespace impl

std::string archive_name(std::size_t index) {
  std::string name(active_log_name);
  name += '.';
  name += std::to_string(index);
  return name;
}

std::optional<std::size_t> archive_index(const std::filesystem::path& file_name) {
  const auto& native = file_name.native();
  return impl::parse_archive_index(
      std::basic_string_view<std::filesystem::path::value_type>(native), impl::letter_case::exact);
}

io_result<void> rotate_logs(const std::filesystem::path& dir, std::size_t max_files) {
  if (max_files == std::numeric_limits<std::size_t>::max()) {
    // The overflow archive max_files + 1 would wrap to 0.
    return io_unexpected(io_error{io_error_kind::invalid_input,
                                  std::nullopt,
                                  "max_files must be less than the largest std::size_t value, so "
                                  "that archive max_files + 1 has a number",
                                  "rotate_logs",
                                  {dir}});
  }

  if (max_files >= 2) {
    BRENVOK_ASSIGN_OR_RETURN(const std::optional<impl::archive_indices> listed,
                             impl::listed_archives(dir, max_files));
    if (listed) {
      for (const std::size_t index : *listed) {
        BRENVOK_RETURN_IF_ERROR(impl::shift_archive(dir, index));
      }
    } else {
      // Listing refused: every index in turn, which needs only permission to search the directory.
      for (std::size_t index = max_files - 1; index >= 1; --index) {
        BRENVOK_RETURN_IF_ERROR(impl::shift_archive(dir, index));
      }
    }
  }

  const std::filesystem::path active = dir / active_log_name;
  BRENVOK_ASSIGN_OR_RETURN(const bool active_present, impl::present(active));
  if (active_present) {
    BRENVOK_RETURN_IF_ERROR(platform::rename_replacing(active, dir / archive_name(1)));
  }

  // The overflow archive is only ever deleted, never moved onto, so nothing can be lost by
  // missing it: its entry is looked at without following links (a link that loops or leads
  // nowhere goes like a file, and never what a link leads to), and one whose metadata cannot be
  // read counts as absent. Its check must not fail a rotation that has already retired the active
  // file.
  const std::filesystem::path overflow = dir / archive_name(max_files + 1);
  if (platform::entry_exists(overflow)) {
    BRENVOK_RETURN_IF_ERROR(platform::remove_file(overflow));
  }
  return {};
}

io_result<std::filesystem::path> write_log_line(const std::filesystem::path& dir,
                                                const LogConfig& config, std::string_view line) {
  // An empty path names the current directory, which needs no creating.
  if (!dir.empty()) {
    BRENVOK_RETURN_IF_ERROR(impl::create_directory_tree(dir));
  }

  std::filesystem::path path = dir / active_log_name;
  if (const auto size = platform::size_if_exists(path); size && *size >= config.max_bytes) {
    BRENVOK_RETURN_IF_ERROR(rotate_logs(dir, config.max_files));
  }

  BRENVOK_ASSIGN_OR_RETURN(const platform::append_file file, platform::open_for_append(path));
  const impl::file_closer closer{file};

  // Two separate appends, as the format promises: the text, then its line feed.
  if (!line.empty()) {
    BRENVOK_RETURN_IF_ERROR(platform::append(file, line, path));
  }
  BRENVOK_RETURN_IF_ERROR(platform::append(file, "\n", path));

  if (config.mirror_to_console) {
    platform::mirror_line(line);
  }
  return path;
}

}  // namespace app::logging
