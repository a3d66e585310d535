#pragma once

// SECTION and the BDD sections on HARNESS_SECTION: the test case runs once per leaf section,
// redoing the code around the sections, as in Catch2. GIVEN, WHEN and their kin are sections whose
// names carry Catch2's prefixes ("Given: …"), padded as the Catch2 version of the included header
// pads them; each of them, and DYNAMIC_SECTION, takes a name built with `<<`.
#include <sstream>
#include <string>
#include <string_view>

#include "harness/section.hpp"

namespace Catch {
namespace compat {

/// SECTION(name) and SECTION(name, description); the description shows nowhere.
inline std::string_view section_name(std::string_view name, std::string_view = {}) {
  return name;
}

/// A text built with `<<`, as Catch2's messages and section names are.
class streamed {
 public:
  template <class T>
  streamed& operator<<(const T& value) {
    out_ << value;
    return *this;
  }
  [[nodiscard]] std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

/// Ends a streamed message, so that a macro taking `...` streams nothing when given nothing:
/// `streamed{} << + end_of_message{}` streams an empty text, `… << x + end_of_message{}` streams x.
struct end_of_message {};
inline std::string_view operator+(end_of_message) {
  return {};
}
template <class T>
const T& operator+(const T& value, end_of_message) {
  return value;
}

}  // namespace compat
}  // namespace Catch

#if !defined(CATCH2_COMPAT_GIVEN_)
// Catch2 v2's spellings; catch2/catch_test_macros.hpp sets v3's first.
#define CATCH2_COMPAT_GIVEN_ "    Given: "
#define CATCH2_COMPAT_AND_GIVEN_ "And given: "
#define CATCH2_COMPAT_WHEN_ "     When: "
#define CATCH2_COMPAT_AND_WHEN_ " And when: "
#define CATCH2_COMPAT_THEN_ "     Then: "
#define CATCH2_COMPAT_AND_THEN_ "      And: "
#endif

#define CATCH2_COMPAT_STREAMED_(...) (::Catch::compat::streamed{} << __VA_ARGS__).str()

#define SECTION(...) HARNESS_SECTION(::Catch::compat::section_name(__VA_ARGS__))
#define DYNAMIC_SECTION(...) HARNESS_SECTION(CATCH2_COMPAT_STREAMED_(__VA_ARGS__))
#define GIVEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_GIVEN_ << __VA_ARGS__)
#define AND_GIVEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_AND_GIVEN_ << __VA_ARGS__)
#define WHEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_WHEN_ << __VA_ARGS__)
#define AND_WHEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_AND_WHEN_ << __VA_ARGS__)
#define THEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_THEN_ << __VA_ARGS__)
#define AND_THEN(...) DYNAMIC_SECTION(CATCH2_COMPAT_AND_THEN_ << __VA_ARGS__)
