#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace app::logging {

/// What went wrong, independent of the platform's numbering.
enum class io_error_kind : unsigned char {
  not_found,
  permission_denied,
  already_exists,
  not_a_directory,
  is_a_directory,
  directory_not_empty,
  read_only_filesystem,
  storage_full,
  file_too_large,
  too_many_open_files,
  crosses_devices,
  filesystem_loop,
  resource_busy,
  invalid_input,
  invalid_data,
  invalid_filename,
  interrupted,
  write_zero,
  unsupported,
  other,
};

/// A failed file-system step: what went wrong (its kind, the operating system's error code when
/// the OS reported it — errno on POSIX, GetLastError() on Windows — and a printable message) and
/// where (the step and the paths it was given, in full as the call had them).
///
/// Two errors are equal when every field is: the same failure of the same step on the same paths.
/// To ask only what went wrong, compare `kind` (and `os_code`).
struct io_error {
  io_error_kind kind = io_error_kind::other;
  std::optional<int> os_code;
  std::string message;
  /// The step that failed: "stat", "mkdir", "open", "write", "rename", "remove", "list" (reading
  /// a directory), or the operation that refused its arguments ("rotate_logs"); empty when
  /// unknown.
  std::string operation;
  /// The paths the step was given: none, one, or a rename's source and destination.
  std::vector<std::filesystem::path> paths;

  friend bool operator==(const io_error&, const io_error&) = default;
};

/// The kind's name as written in source, e.g. "storage_full".
std::string_view to_string(io_error_kind kind);

/// The detailed rendering used by test failures: the step, its paths (a rename's joined by " → "),
/// a colon, then the message, kind and OS code, e.g.
/// "rename /tmp/x/brenvok.log → /tmp/x/brenvok.log.1: Permission denied (kind: permission_denied,
/// os error 13)". Without a step or paths only what follows the colon is shown; paths are written
/// as they are, in UTF-8, without quotes.
std::string describe(const io_error& error);

/// A rendering that shows every field, e.g. `io_error { kind: storage_full, os_code: 28,
/// message: "No space left on device", operation: "write", paths: ["/tmp/x/brenvok.log"] }`.
std::string debug_form(const io_error& error);

/// What value() throws on an io_result that holds an error; it carries that error.
class bad_io_result_access : public std::exception {
 public:
  explicit bad_io_result_access(io_error error);
  [[nodiscard]] const io_error& error() const noexcept { return error_; }
  /// "io_result::value() called on an error: " and the error's describe() rendering.
  [[nodiscard]] const char* what() const noexcept override { return what_.c_str(); }

 private:
  io_error error_;
  std::string what_;
};

/// The error side of an io_result under construction, as std::unexpected is for std::expected.
class io_unexpected {
 public:
  explicit io_unexpected(io_error error) : error_(std::move(error)) {}
  [[nodiscard]] const io_error& error() const& noexcept { return error_; }
  [[nodiscard]] io_error&& error() && noexcept { return std::move(error_); }

 private:
  io_error error_;
};

namespace impl {
/// What value() does on an error, as std::expected does: throw (bad_io_result_access here).
[[noreturn]] void throw_bad_access(const io_error& error);
}  // namespace impl

/// Success with a T, or an io_error. It has std::expected's interface, so that it can become
/// `std::expected<T, io_error>` once every toolchain we build with has it.
template <class T>
class [[nodiscard]] io_result {
  static_assert(!std::is_reference_v<T> && !std::is_same_v<std::remove_cv_t<T>, io_error>);

 public:
  using value_type = T;
  using error_type = io_error;
  using unexpected_type = io_unexpected;

  io_result(const T& value) : state_(std::in_place_index<0>, value) {}
  io_result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  io_result(io_unexpected failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& operator*() & noexcept { return *std::get_if<0>(&state_); }
  const T& operator*() const& noexcept { return *std::get_if<0>(&state_); }
  T&& operator*() && noexcept { return std::move(*std::get_if<0>(&state_)); }
  T* operator->() noexcept { return std::get_if<0>(&state_); }
  const T* operator->() const noexcept { return std::get_if<0>(&state_); }

  T& value() & {
    check_access();
    return **this;
  }
  const T& value() const& {
    check_access();
    return **this;
  }
  T&& value() && {
    check_access();
    return std::move(**this);
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }

  const io_error& error() const& noexcept { return *std::get_if<1>(&state_); }
  io_error&& error() && noexcept { return std::move(*std::get_if<1>(&state_)); }

 private:
  void check_access() const {
    if (!has_value()) {
      impl::throw_bad_access(error());
    }
  }

  std::variant<T, io_error> state_;
};

/// Success without a value, or an io_error.
template <>
class [[nodiscard]] io_result<void> {
 public:
  using value_type = void;
  using error_type = io_error;
  using unexpected_type = io_unexpected;

  io_result() noexcept = default;
  io_result(io_unexpected failure) : error_(std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }

  void operator*() const noexcept {}
  void value() const {
    if (error_) {
      impl::throw_bad_access(*error_);
    }
  }

  const io_error& error() const& noexcept { return *error_; }
  io_error&& error() && noexcept { return std::move(*error_); }

 private:
  std::optional<io_error> error_;
};

}  // namespace app::logging

/// Ends the calling function with the error of `expr`, an io_result, when it holds one, in the
/// spirit of abseil's RETURN_IF_ERROR: the error goes on unchanged as the failure of the caller's
/// own io_result type. `expr` may name an existing result, which is then left as it was.
#define BRENVOK_RETURN_IF_ERROR(expr)                                        \
  do {                                                                       \
    if (auto&& brenvok_result_ = (expr); !brenvok_result_.has_value()) {     \
      return ::app::logging::io_unexpected(                                  \
          std::forward<decltype(brenvok_result_)>(brenvok_result_).error()); \
    }                                                                        \
  } while (false)

/// Evaluates `expr`, an io_result: ends the calling function with its error, or else assigns its
/// value to `lhs`, which may declare a variable (`BRENVOK_ASSIGN_OR_RETURN(auto file, open(p))`).
#define BRENVOK_ASSIGN_OR_RETURN(lhs, expr) \
  BRENVOK_ASSIGN_OR_RETURN_IMPL_(BRENVOK_CONCAT_(brenvok_result_, __LINE__), lhs, expr)

#define BRENVOK_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr)            \
  auto result = (expr);                                              \
  if (!result.has_value()) {                                         \
    return ::app::logging::io_unexpected(std::move(result).error()); \
  }                                                                  \
  lhs = std::move(*result)

#define BRENVOK_CONCAT_(a, b) BRENVOK_CONCAT_INNER_(a, b)
#define BRENVOK_CONCAT_INNER_(a, b) a##b
