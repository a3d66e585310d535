#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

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

/// A failed file-system step: its kind, the operating system's error code when the OS reported
/// it (errno on POSIX, GetLastError() on Windows), and a printable message.
struct io_error {
  io_error_kind kind = io_error_kind::other;
  std::optional<int> os_code;
  std::string message;

  friend bool operator==(const io_error&, const io_error&) = default;
};

/// The kind's name as written in source, e.g. "storage_full".
std::string_view to_string(io_error_kind kind);

/// The detailed rendering used by test failures, e.g.
/// "No space left on device (kind: storage_full, os error 28)".
std::string describe(const io_error& error);

/// A rendering that shows every field, e.g.
/// `io_error { kind: storage_full, os_code: 28, message: "No space left on device" }`.
std::string debug_form(const io_error& error);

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
/// What value() does on an error, as std::expected does: throw (std::logic_error here).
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
