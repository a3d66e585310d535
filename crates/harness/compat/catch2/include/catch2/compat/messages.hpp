#pragma once

// INFO and CAPTURE as the harness's context lines, shown with every failure while they are in
// scope; WARN as a line in the test's output; SUCCEED, FAIL, FAIL_CHECK and SKIP on the harness's
// own. Each message is built with `<<`, as in Catch2.
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catch2/compat/registration.hpp"  // CATCH2_COMPAT_CAT_
#include "catch2/compat/sections.hpp"
#include "harness/check.hpp"
#include "harness/context.hpp"
#include "harness/print.hpp"
#include "harness/source_location.hpp"

namespace Catch {
namespace compat {

/// The names of CAPTURE(a, f(b, c)): the text between the commas outside brackets and quotes.
inline std::vector<std::string> captured_names(std::string_view text) {
  std::vector<std::string> names;
  std::string name;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\' && i + 1 < text.size()) {
        name += c;
        name += text[++i];
        continue;
      }
      quote = c == quote ? 0 : quote;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0) {
      names.push_back(name);
      name.clear();
      continue;
    }
    if (!(name.empty() && c == ' ')) {
      name += c;
    }
  }
  names.push_back(name);
  return names;
}

/// CAPTURE's context lines, "name := value", one per variable; left innermost first, as the
/// harness's context stack needs.
class captured {
 public:
  template <class... Values>
  explicit captured(std::string_view names, const Values&... values) {
    const std::vector<std::string> each = captured_names(names);
    std::size_t index = 0;
    (add(each, index++, ::harness::printed(values)), ...);
  }
  ~captured() {
    while (!frames_.empty()) {
      frames_.pop_back();
    }
  }
  captured(const captured&) = delete;
  captured& operator=(const captured&) = delete;

 private:
  void add(const std::vector<std::string>& names, std::size_t index, const std::string& value) {
    const std::string name = index < names.size() ? names[index] : std::string("?");
    frames_.push_back(std::make_unique<::harness::context>(name + " := " + value));
  }

  std::vector<std::unique_ptr<::harness::context>> frames_;
};

/// WARN's line in the test's output, which the report shows with a failed test's output.
inline void warn(const std::string& message, ::harness::source_location where) {
  std::cout << where.file << ':' << where.line << ": warning: " << message << '\n';
}

/// The report of FAIL and FAIL_CHECK: their message, or the macro's name when it has none.
inline std::string explicit_failure(std::string message, const char* macro) {
  return message.empty() ? std::string(macro) + " without a message" : message;
}

}  // namespace compat
}  // namespace Catch

#define CATCH2_COMPAT_MESSAGE_(...) \
  CATCH2_COMPAT_STREAMED_(__VA_ARGS__ + ::Catch::compat::end_of_message{})

#define INFO(...)                                                  \
  const ::harness::context CATCH2_COMPAT_CAT_(catch2_compat_info_, \
                                              __LINE__)(CATCH2_COMPAT_STREAMED_(__VA_ARGS__))
#define CAPTURE(...)                                                                    \
  const ::Catch::compat::captured CATCH2_COMPAT_CAT_(catch2_compat_capture_, __LINE__)( \
      #__VA_ARGS__, __VA_ARGS__)
#define WARN(...) \
  ::Catch::compat::warn(CATCH2_COMPAT_STREAMED_(__VA_ARGS__), ::harness::source_location::current())
// A success records nothing; its message is built and dropped, as a passing assertion's.
#define SUCCEED(...) static_cast<void>(CATCH2_COMPAT_MESSAGE_(__VA_ARGS__))
#define FAIL(...)                                                                                 \
  ::harness::fail(::Catch::compat::explicit_failure(CATCH2_COMPAT_MESSAGE_(__VA_ARGS__), "FAIL"), \
                  ::harness::source_location::current())
#define FAIL_CHECK(...)                                                                            \
  static_cast<void>(::harness::expect(                                                             \
      false, ::Catch::compat::explicit_failure(CATCH2_COMPAT_MESSAGE_(__VA_ARGS__), "FAIL_CHECK"), \
      ::harness::source_location::current()))
#define SKIP(...) ::harness::skip(CATCH2_COMPAT_MESSAGE_(__VA_ARGS__))
