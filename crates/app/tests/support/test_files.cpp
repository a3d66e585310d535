/*
 * Turns stream and std::filesystem failures into io_result errors that carry the operation and
 * path. Stream helpers clear errno before opening, so that a later failure is not blamed on an
 * older error. A scratch directory starts with scratch_root, which takes the root's lock, and only
 * then is old content removed. Snapshots build on read_text and therefore share its UTF-8 rule.
 */
#include "test_files.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "checkers/utf8.hpp"
#include "platform/file.hpp"

namespace app::test_support {

namespace fs = std::filesystem;

namespace {

io_result<void> from_code(const std::error_code& code, std::string operation,
                          const fs::path& path) {
  if (code) {
    return logging::io_unexpected(logging::platform::error_from_code(code, operation, {path}));
  }
  return {};
}

/// The error a failed stream operation left in errno (the C library sets it on every platform).
logging::io_unexpected errno_error(std::string operation, const fs::path& path) {
  // Copied first, before building the error can run anything that changes errno.
  const int code = errno;
  // Zero means the stream failed without the C library setting a code since the caller's reset, so
  // there is no system error to translate.
  if (code == 0) {
    return logging::io_unexpected(io_error{logging::io_error_kind::other,
                                           std::nullopt,
                                           "the stream reported a failure",
                                           operation,
                                           {path}});
  }
  return logging::io_unexpected(logging::platform::error_from_code(
      std::error_code(code, std::generic_category()), std::move(operation), {path}));
}

}  // namespace

io_result<fs::path> fresh_scratch_dir(std::string_view root_name, std::string_view name) {
  auto root = scratch_root(root_name);
  if (!root) {
    return logging::io_unexpected(std::move(root).error());
  }
  fs::path dir = *root / fs::path(std::string(name));
  // Runs only once scratch_root has succeeded, so a process waiting for the lock cannot delete a
  // directory the holder is still using.
  if (auto removed = remove_tree(dir); !removed) {
    return logging::io_unexpected(std::move(removed).error());
  }
  return dir;
}

io_result<std::string> read_text(const fs::path& path) {
  errno = 0;
  // Binary mode keeps line ends as stored, so a test sees a carriage return if one was written.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return errno_error("open", path);
  }
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return errno_error("read", path);
  }
  if (!checkers::is_valid_utf8(text)) {
    return logging::io_unexpected(io_error{logging::io_error_kind::invalid_data,
                                           std::nullopt,
                                           "stream did not contain valid UTF-8",
                                           "read",
                                           {path}});
  }
  return text;
}

io_result<void> write_text(const fs::path& path, std::string_view text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return errno_error("open", path);
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffered text, so it must come before the check: a full disk may show up
  // only here.
  out.close();
  if (!out) {
    return errno_error("write", path);
  }
  return {};
}

io_result<void> create_directories(const fs::path& path) {
  std::error_code code;
  fs::create_directories(path, code);
  return from_code(code, "mkdir", path);
}

bool exists(const fs::path& path) {
  return logging::platform::exists(path);
}

io_result<std::map<std::string, std::string>> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  std::error_code code;
  fs::directory_iterator entry(dir, code);
  // A failure to open or to advance ends the loop through `code`, which is checked afterwards so
  // that a partial listing is never returned as complete.
  for (; !code && entry != fs::directory_iterator(); entry.increment(code)) {
    const std::string name = entry->path().filename().string();
    std::error_code type_code;
    // Tested before is_directory, which follows links and would report a link to a directory as a
    // directory.
    if (entry->is_symlink(type_code)) {
      files[name] = "<link to " + fs::read_symlink(entry->path(), type_code).string() + ">";
      continue;
    }
    if (entry->is_directory(type_code)) {
      files[name] = "<directory>";
      continue;
    }
    // One unreadable or non-UTF-8 file fails the whole snapshot.
    auto content = read_text(entry->path());
    if (!content) {
      return logging::io_unexpected(std::move(content).error());
    }
    files[name] = std::move(*content);
  }
  if (code) {
    return logging::io_unexpected(logging::platform::error_from_code(code, "list", {dir}));
  }
  return files;
}

std::string render(const std::map<std::string, std::string>& files) {
  std::string text = "{";
  for (const auto& [name, content] : files) {
    // Only the opening brace gives size 1, so the first entry gets a space and later ones a comma:
    // files a and b holding "x\n" and "y" give { a: "x\n", b: "y" }, and an empty map gives { }.
    text += text.size() > 1 ? ", " : " ";
    text += name + ": \"";
    for (const char c : content) {
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    text += '"';
  }
  text += " }";
  return text;
}

io_result<void> fill_until_full(const fs::path& path) {
  namespace platform = logging::platform;
  auto opened = platform::open_for_append(path);
  if (!opened) {
    return logging::io_unexpected(std::move(opened).error());
  }
  const std::string chunk(4096, 'f');
  // Left only through a failed append; the file is closed on that path but stays on disk, so the
  // storage remains full for the test.
  for (;;) {
    auto written = platform::append(*opened, chunk, path);
    if (!written) {
      platform::close(*opened);
      if (written.error().kind == logging::io_error_kind::storage_full) {
        return {};
      }
      return written;
    }
  }
}

}  // namespace app::test_support
