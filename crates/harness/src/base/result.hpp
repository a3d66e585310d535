#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

// The harness's own errors: a value that says what went wrong and how the run reports it, and a
// result that holds either a value or such an error. Every layer returns these; only the wiring
// turns one into words on standard error and the failure status (see report_harness_error).
namespace harness::impl {

/// How an error of the harness is reported when it ends the run.
enum class error_kind : unsigned char {
  /// "error: " + message on standard error: a rejected command line, a report file that cannot be
  /// created, an interrupted run.
  plain,
  /// A failure of the main thread: a malformed variable of the harness, a runner file that cannot
  /// be created.
  main_thread,
};

struct harness_error {
  error_kind kind = error_kind::plain;
  std::string message;
  /// The operating system's error code (errno) when a failed call of it is the error; `message`
  /// is then the system's description of the code.
  std::optional<int> os_code{};

  friend bool operator==(const harness_error&, const harness_error&) = default;
};

/// The error side of a result under construction, as std::unexpected is for std::expected.
class error_return {
 public:
  explicit error_return(harness_error error) : error_(std::move(error)) {}
  [[nodiscard]] harness_error&& error() && noexcept { return std::move(error_); }

 private:
  harness_error error_;
};

/// A `plain` error with `message`.
inline error_return plain_error(std::string message) {
  return error_return(harness_error{.kind = error_kind::plain, .message = std::move(message)});
}

/// A `main_thread` error with `message`.
inline error_return main_thread_error(std::string message) {
  return error_return(
      harness_error{.kind = error_kind::main_thread, .message = std::move(message)});
}

/// A T, or the harness_error that kept it from being made. The interface is std::expected's subset
/// that the harness uses, so that it can become `std::expected<T, harness_error>` later on.
/// Reading the value of an error (or the error of a value) is a bug of the caller, not checked.
template <class T>
class [[nodiscard]] result {
  static_assert(!std::is_reference_v<T> && !std::is_same_v<std::remove_cv_t<T>, harness_error>);

 public:
  using value_type = T;

  result(const T& value) : state_(std::in_place_index<0>, value) {}
  result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  result(error_return failure) : state_(std::in_place_index<1>, std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& operator*() & noexcept { return *std::get_if<0>(&state_); }
  const T& operator*() const& noexcept { return *std::get_if<0>(&state_); }
  T&& operator*() && noexcept { return std::move(*std::get_if<0>(&state_)); }
  T* operator->() noexcept { return std::get_if<0>(&state_); }
  const T* operator->() const noexcept { return std::get_if<0>(&state_); }

  const harness_error& error() const& noexcept { return *std::get_if<1>(&state_); }
  harness_error&& error() && noexcept { return std::move(*std::get_if<1>(&state_)); }

 private:
  std::variant<T, harness_error> state_;
};

/// Success without a value, or a harness_error.
template <>
class [[nodiscard]] result<void> {
 public:
  using value_type = void;

  result() noexcept = default;
  result(error_return failure) : error_(std::move(failure).error()) {}

  [[nodiscard]] bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }

  const harness_error& error() const& noexcept { return *error_; }
  harness_error&& error() && noexcept { return std::move(*error_); }

 private:
  std::optional<harness_error> error_;
};

}  // namespace harness::impl

/// Ends the calling function with the error of `expr`, a result, when it holds one; the error goes
/// on unchanged as the failure of the caller's own result type.
#define HARNESS_TRY(expr)                                                            \
  do {                                                                               \
    if (auto&& harness_try_result_ = (expr); !harness_try_result_.has_value()) {     \
      return ::harness::impl::error_return(                                          \
          std::forward<decltype(harness_try_result_)>(harness_try_result_).error()); \
    }                                                                                \
  } while (false)

/// Evaluates `expr`, a result: ends the calling function with its error, or else assigns its value
/// to `lhs`, which may declare a variable (`HARNESS_ASSIGN_OR_RETURN(auto count, threads(text))`).
#define HARNESS_ASSIGN_OR_RETURN(lhs, expr) \
  HARNESS_ASSIGN_OR_RETURN_IMPL_(HARNESS_RESULT_CONCAT_(harness_result_, __LINE__), lhs, expr)

#define HARNESS_ASSIGN_OR_RETURN_IMPL_(result_name, lhs, expr)            \
  auto result_name = (expr);                                              \
  if (!result_name.has_value()) {                                         \
    return ::harness::impl::error_return(std::move(result_name).error()); \
  }                                                                       \
  lhs = std::move(*result_name)

#define HARNESS_RESULT_CONCAT_(a, b) HARNESS_RESULT_CONCAT_INNER_(a, b)
#define HARNESS_RESULT_CONCAT_INNER_(a, b) a##b
