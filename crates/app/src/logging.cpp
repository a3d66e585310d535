#include "logging.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <system_error>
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

template <class Char>
std::optional<std::size_t> parse_archive_index(std::basic_string_view<Char> name) {
  constexpr std::string_view prefix = "brenvok.log.";
  if (name.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), name.begin())) {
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
  const auto state = platform::directory_state_of(dir);
  if (!state) {
    return io_unexpected(state.error());
  }
  if (*state == platform::directory_state::directory) {
    return {};
  }
  if (*state == platform::directory_state::other) {
    return io_unexpected(
        platform::error_from_code(std::make_error_code(std::errc::not_a_directory)));
  }
  const std::filesystem::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    if (auto made = create_directory_tree(parent); !made) {
      return made;
    }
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

/// Indices of the archives in `dir` that the shift may move (1 to `max_files` - 1), highest first.
/// Listing the directory once keeps the work proportional to the files present, whatever
/// `max_files` is.
io_result<std::vector<std::size_t>> shiftable_archives(const std::filesystem::path& dir,
                                                       std::size_t max_files) {
  std::vector<std::size_t> indices;
  std::error_code error;
  std::filesystem::directory_iterator entry(dir.empty() ? std::filesystem::path(".") : dir, error);
  const std::filesystem::directory_iterator end;
  for (; !error && entry != end; entry.increment(error)) {
    const auto index = archive_index(entry->path().filename());
    if (index && *index < max_files) {
      indices.push_back(*index);
    }
  }
  if (error) {
    // A missing directory holds no archives; rotation leaves it untouched.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
      return std::vector<std::size_t>{};
    }
    return io_unexpected(platform::error_from_code(error));
  }
  std::sort(indices.begin(), indices.end(), std::greater<>());
  return indices;
}

/// Whether `path` is there. A failure to read its metadata for any reason but its absence is an
/// error: counting such a file as absent would let a later move of the rotation overwrite it.
io_result<bool> present(const std::filesystem::path& path) {
  const auto state = platform::directory_state_of(path);
  if (!state) {
    return io_unexpected(state.error());
  }
  return *state != platform::directory_state::missing;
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
      std::basic_string_view<std::filesystem::path::value_type>(native));
}

io_result<void> rotate_logs(const std::filesystem::path& dir, std::size_t max_files) {
  if (max_files == std::numeric_limits<std::size_t>::max()) {
    // The overflow archive max_files + 1 would wrap to 0.
    return io_unexpected(io_error{io_error_kind::invalid_input, std::nullopt,
                                  "max_files must be less than the largest std::size_t value, so "
                                  "that archive max_files + 1 has a number"});
  }

  if (max_files >= 2) {
    auto shiftable = impl::shiftable_archives(dir, max_files);
    if (!shiftable) {
      return io_unexpected(std::move(shiftable).error());
    }
    for (const std::size_t index : *shiftable) {
      const std::filesystem::path source = dir / archive_name(index);
      const auto source_present = impl::present(source);
      if (!source_present) {
        return io_unexpected(source_present.error());
      }
      if (!*source_present) {
        continue;
      }
      const std::filesystem::path target = dir / archive_name(index + 1);
      const auto target_present = impl::present(target);
      if (!target_present) {
        return io_unexpected(target_present.error());
      }
      if (*target_present) {
        if (auto removed = platform::remove_file(target); !removed) {
          return removed;
        }
      }
      if (auto renamed = platform::rename_replacing(source, target); !renamed) {
        return renamed;
      }
    }
  }

  const std::filesystem::path active = dir / active_log_name;
  const auto active_present = impl::present(active);
  if (!active_present) {
    return io_unexpected(active_present.error());
  }
  if (*active_present) {
    if (auto renamed = platform::rename_replacing(active, dir / archive_name(1)); !renamed) {
      return renamed;
    }
  }

  const std::filesystem::path overflow = dir / archive_name(max_files + 1);
  const auto overflow_present = impl::present(overflow);
  if (!overflow_present) {
    return io_unexpected(overflow_present.error());
  }
  if (*overflow_present) {
    if (auto removed = platform::remove_file(overflow); !removed) {
      return removed;
    }
  }
  return {};
}

io_result<std::filesystem::path> write_log_line(const std::filesystem::path& dir,
                                                const LogConfig& config, std::string_view line) {
  // An empty path names the current directory, which needs no creating.
  if (!dir.empty()) {
    if (auto created = impl::create_directory_tree(dir); !created) {
      return io_unexpected(std::move(created).error());
    }
  }

  std::filesystem::path path = dir / active_log_name;
  if (const auto size = platform::size_if_exists(path); size && *size >= config.max_bytes) {
    if (auto rotated = rotate_logs(dir, config.max_files); !rotated) {
      return io_unexpected(std::move(rotated).error());
    }
  }

  auto opened = platform::open_for_append(path);
  if (!opened) {
    return io_unexpected(std::move(opened).error());
  }
  const impl::file_closer closer{*opened};

  // Two separate appends, as the format promises: the text, then its line feed.
  if (!line.empty()) {
    if (auto written = platform::append(*opened, line); !written) {
      return io_unexpected(std::move(written).error());
    }
  }
  if (auto written = platform::append(*opened, "\n"); !written) {
    return io_unexpected(std::move(written).error());
  }

  if (config.mirror_to_console) {
    platform::mirror_line(line);
  }
  return path;
}

}  // namespace app::logging
