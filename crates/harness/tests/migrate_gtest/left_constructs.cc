// Constructs tools/migrate_from_gtest.py leaves for a person: each must be named with its line
// (left_constructs.expected), and the rest of the file still rewritten.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ::testing::HasSubstr;

// The string belongs to the suite, not to a test: it is created once, before the suite's first
// test, and the tests share it through the static pointer.
class Shared : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { resource_ = new std::string("shared"); }
  static std::string* resource_;
};

class Counting : public ::testing::Test {
 protected:
  void SetUp() override { count_ = 1; }
  int count_ = 0;
};

class CountingTwice : public Counting {
 protected:
  // Counting::SetUp is not called, so the count goes from 0 to 2. Were the base to run first, it
  // would be 3 and the test below would fail.
  void SetUp() override { count_ += 2; }
};

TEST_F(CountingTwice, SkipsTheBaseSetUp) {
  EXPECT_EQ(count_, 2);
}

class Environment : public ::testing::Environment {};

TEST_F(Shared, Property) {
  RecordProperty("key", "value");
  EXPECT_EQ(*resource_, "shared");
}

TEST(Death, Exits) {
  // The statement runs in a child process, so the abort does not end the test program.
  EXPECT_DEATH(std::abort(), "");
  EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), "");
}

// The prefix keeps the test compiled but not run by default.
TEST(Death, DISABLED_Aborts) {
  std::abort();
}

TEST(Matchers, Substring) {
  EXPECT_THAT(std::string("haystack"), HasSubstr("st"));
  EXPECT_PRED1([](int n) { return n > 0; }, 1);
  EXPECT_STRCASEEQ("a", "A");
  ASSERT_NO_FATAL_FAILURE(SUCCEED());
  // A fatal assertion inside a called function returns only from that function, so the caller has
  // to ask before it goes on.
  if (HasFatalFailure())
    return;
}

class Listener : public ::testing::EmptyTestEventListener {};

class Param : public ::testing::TestWithParam<int> {};
TEST_P(Param, Named) {
  EXPECT_GT(GetParam(), 0);
}
// The name generator puts the values 1 and 2 into the test names in place of the indexes 0 and 1.
INSTANTIATE_TEST_SUITE_P(Named, Param, ::testing::Values(1, 2),
                         ::testing::PrintToStringParamName());

TEST_P(Elsewhere, Defined) {
  EXPECT_TRUE(true);
}

template <class T>
class Lonely : public ::testing::Test {};
TYPED_TEST_SUITE_P(Lonely);
TYPED_TEST_P(Lonely, Alone) {
  EXPECT_EQ(sizeof(T), sizeof(TypeParam));
}
REGISTER_TYPED_TEST_SUITE_P(Lonely, Alone);

#define CHECK_POSITIVE(x) EXPECT_GT(x, 0)

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
  return RUN_ALL_TESTS();
}
