// A suite that uses one GoogleTest construct the compatibility layer does not map, picked by
// GTEST_COMPAT_CASE: each must stop the build with the message on its line of
// unmapped_constructs.expected.
#include <gtest/gtest.h>

#if GTEST_COMPAT_CASE == 1
class Shared : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {}
};
TEST_F(Shared, Uses) {}
#elif GTEST_COMPAT_CASE == 2
TEST(Death, Dies) {
  EXPECT_DEATH(std::abort(), "");
}
#elif GTEST_COMPAT_CASE == 3
TEST(Matchers, That) {
  EXPECT_THAT(1, 1);
}
#elif GTEST_COMPAT_CASE == 4
TEST(Failures, Query) {
  EXPECT_FALSE(HasFatalFailure());
}
#elif GTEST_COMPAT_CASE == 5
template <class T>
class Typed : public ::testing::Test {};
struct Namer {};
using Both = ::testing::Types<int, long>;
TYPED_TEST_SUITE(Typed, Both, Namer);
#elif GTEST_COMPAT_CASE == 6
TEST(Strings, CaseInsensitive) {
  EXPECT_STRCASEEQ("a", "A");
}
#elif GTEST_COMPAT_CASE == 7
struct Global {};
[[maybe_unused]] static Global* added = ::testing::AddGlobalTestEnvironment(new Global);
#endif
