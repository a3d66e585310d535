#pragma once

// ::testing::Message: what `<<` after a GoogleTest assertion streams into. It is built only when
// the assertion failed, since the macros stream into it in their failure branch.
#include <sstream>
#include <string>

namespace testing {

class Message {
 public:
  Message() = default;
  Message(const Message& other) : stream_(other.stream_.str()) {}

  template <class T>
  Message& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  // Manipulators such as std::endl.
  Message& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
    stream_ << manipulator;
    return *this;
  }

  [[nodiscard]] std::string GetString() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
};

}  // namespace testing
