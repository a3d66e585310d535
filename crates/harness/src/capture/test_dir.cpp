#include "capture/test_dir.hpp"

#include <atomic>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

#include "harness/check.hpp"
#include "harness/test_dir.hpp"

namespace harness::impl {

namespace {

// Long names are cut well below the 255 bytes of a file name: Windows also limits whole paths.
constexpr std::size_t stem_limit = 64;

bool safe_in_a_file_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

/// Tells this process's directories from those of every other process and run: a random seed
/// drawn once, mixed with a counter for the tests of this process.
std::string unique_part() {
  static const std::uint64_t seed = [] {
    std::random_device entropy;
    return (std::uint64_t{entropy()} << 32) ^ entropy();
  }();
  static std::atomic<std::uint64_t> count{0};
  const std::uint64_t value = seed ^ (count.fetch_add(1) * 0x9E3779B97F4A7C15u);
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text(16, '0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[text.size() - 1 - i] = digits[(value >> (4 * i)) & 0xFu];
  }
  return text;
}

std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

std::string test_dir_stem(std::string_view test_name) {
  std::string stem(test_name.substr(0, stem_limit));
  for (char& c : stem) {
    if (!safe_in_a_file_name(c)) {
      c = '_';
    }
  }
  return stem.empty() ? std::string("test") : stem;
}

result<std::filesystem::path> make_test_dir(const std::filesystem::path& parent,
                                            std::string_view test_name) {
  const std::string stem = test_dir_stem(test_name);
  // A name already taken (a kept directory of an earlier run) is passed over.
  constexpr int attempts = 100;
  for (int attempt = 1;; ++attempt) {
    std::filesystem::path candidate = parent / (stem + '-' + unique_part());
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) {
      return candidate;
    }
    if (error || attempt == attempts) {
      return plain_error("harness::test_dir() could not make the test's directory " +
                         utf8_text(candidate) + ": " +
                         (error ? error.message() : std::string("every name tried is taken")));
    }
  }
}

std::optional<std::string> settle_test_dir(test_context& context, bool keep) {
  std::filesystem::path directory;
  {
    std::lock_guard lock(context.directory_mutex);
    directory = std::exchange(context.directory, {});
  }
  if (directory.empty()) {
    return std::nullopt;
  }
  if (keep) {
    return "note: the test's directory is kept: " + utf8_text(directory) + '\n';
  }
  // A directory that cannot be removed (a file the test left open on Windows) stays behind; the
  // test passed all the same.
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return std::nullopt;
}

}  // namespace harness::impl

namespace harness {

std::filesystem::path test_dir(source_location where) {
  impl::test_context* context = impl::thread_test_context();
  if (context == nullptr || context->test == nullptr) {
    impl::raise_failure(
        "harness::test_dir() was called outside a test: only a test (or a thread it started "
        "with harness::spawn_thread) has a directory of its own",
        where);
  }
  // Its own mutex: a failure raised here writes its report under the context's.
  std::lock_guard lock(context->directory_mutex);
  if (context->directory.empty()) {
    // Looked up at the first call, so that a test sees the environment as it is when it runs.
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error) {
      impl::raise_failure("harness::test_dir() found no temporary directory: " + error.message(),
                          where);
    }
    auto made = impl::make_test_dir(parent, context->test->name);
    if (!made) {
      impl::raise_failure(std::move(made).error().message, where);
    }
    context->directory = std::move(*made);
  }
  return context->directory;
}

}  // namespace harness
