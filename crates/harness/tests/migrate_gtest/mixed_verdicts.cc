// A GoogleTest suite of our own whose tests pass, fail and skip in every family that
// tools/migrate_from_gtest.py rewrites: built with GoogleTest as it is and, rewritten by the
// script, with the harness alone; each test must end alike both ways.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

int twice(int x) {
  return 2 * x;
}

void throw_logic_error() {
  throw std::logic_error("logic");
}

}  // namespace

// Every check here must hold, so this one test covers the passing side of the comparison, text,
// floating-point and exception macros.
TEST(Checks, PassingOnes) {
  EXPECT_TRUE(twice(2) == 4);
  ASSERT_FALSE(twice(2) == 5) << "not five";
  EXPECT_EQ(4, twice(2));
  EXPECT_NE(5, twice(2));
  EXPECT_LT(3, twice(2));
  ASSERT_LE(4, twice(2));
  EXPECT_GT(5, twice(2));
  EXPECT_GE(4, twice(2));
  EXPECT_STREQ("abc", std::string("abc").c_str());
  EXPECT_STRNE("abc", "abd");
  EXPECT_NEAR(1.0, 1.05, 0.1);
  EXPECT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
  // In binary, 0.1 + 0.2 is not exactly 0.3, so plain equality would fail; the macro allows a
  // difference of four representable steps.
  ASSERT_DOUBLE_EQ(0.1 + 0.2, 0.3);
  EXPECT_THROW(throw_logic_error(), std::logic_error);
  EXPECT_ANY_THROW(throw_logic_error());
  EXPECT_NO_THROW(twice(1));
  EXPECT_TRUE(twice(1) == 2 && twice(2) == 4) << "both";
  // The branches have no braces, so each macro must remain a single statement after a rewrite, or
  // the else would lose its if.
  if (twice(1) == 2)
    SUCCEED() << "as expected";
  else
    FAIL() << "not reached";
}

TEST(Checks, ExpectFailsAndGoesOn) {
  EXPECT_EQ(3, twice(1)) << "twice(1) is " << twice(1);
  EXPECT_TRUE(true);
}

TEST(Checks, AssertStops) {
  ASSERT_LT(5, twice(2)) << "stops here";
}

TEST(Checks, WrongException) {
  // std::runtime_error and std::logic_error are siblings under std::exception, so the one thrown
  // does not count as the one expected.
  EXPECT_THROW(throw std::runtime_error("runtime"), std::logic_error);
}

TEST(Checks, NoException) {
  ASSERT_ANY_THROW(twice(1));
}

TEST(Checks, UnexpectedException) {
  EXPECT_NO_THROW(throw_logic_error());
}

TEST(Checks, FloatsApart) {
  // Near 1, neighbouring floats lie about 1.2e-7 apart, so a difference of 0.001 is thousands of
  // steps, far past the four allowed.
  EXPECT_FLOAT_EQ(1.0f, 1.001f);
}

TEST(Checks, DoublesNear) {
  EXPECT_NEAR(1.0, 1.5, 0.25);
}

TEST(Checks, TextsDiffer) {
  EXPECT_STREQ("a", "b");
}

TEST(Checks, ConditionWithAnd) {
  // The first half holds and the second compares 4 with 5, so the condition as a whole is false.
  EXPECT_TRUE(twice(1) == 2 && twice(2) == 5);
}

TEST(Checks, FalseCondition) {
  EXPECT_FALSE(twice(1) == 2);
}

TEST(Explicit, AddFailure) {
  ADD_FAILURE() << "recorded";
}

TEST(Explicit, Fail) {
  FAIL();
}

TEST(Explicit, Skip) {
  // The macro returns from the test body, so the FAIL below it must not turn the skip into a
  // failure.
  GTEST_SKIP() << "not here";
  FAIL() << "not reached";
}

// Only the pass with i = 1 fails, and the loop still goes on to 2. Both traces end with their
// iteration, so the failure carries just the pair made for i = 1.
TEST(Explicit, TracedFailure) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    SCOPED_TRACE("in the loop");
    EXPECT_NE(i, 1);
  }
}

namespace {

class Base : public testing::Test {
 protected:
  void SetUp() override { value_ = 1; }
  // This check runs after the body, so a test can fail here although its own checks all passed.
  void TearDown() override { EXPECT_EQ(value_, 1) << "tear-down sees the value"; }

  int value_ = 0;
};

// SetUp leaves the value at 2 while the inherited TearDown demands 1. A test on this fixture
// therefore fails after its body unless the body puts the value back to 1.
class Derived : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    value_ += 1;
  }
};

class SkipInSetUp : public ::testing::Test {
 protected:
  // A skip in set-up keeps the body from running, so the FAIL in the test below is never reached.
  void SetUp() override { GTEST_SKIP() << "skipped in set-up"; }
};

class FatalTearDown : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(false) << "fatal in tear-down"; }
};

// Its own constructor and destructor around SetUp and TearDown, each checking the one before.
class Ordered : public ::testing::Test {
 protected:
  Ordered() { step_ = 1; }
  // A destructor cannot use the ASSERT forms, which is why this check is an EXPECT.
  ~Ordered() override { EXPECT_EQ(step_, 3) << "the destructor runs after TearDown"; }
  void SetUp() override {
    EXPECT_EQ(step_, 1);
    step_ = 2;
  }
  void TearDown() override {
    EXPECT_EQ(step_, 2);
    step_ = 3;
  }

  int step_ = 0;
};

}  // namespace

TEST_F(Ordered, PhasesInOrder) {
  EXPECT_EQ(step_, 2);
}

// Setting 5 breaks one check only: TearDown expects 2 and fails, but then stores 3, so the
// destructor's check still holds.
TEST_F(Ordered, BodyBreaksTheOrder) {
  step_ = 5;
}

TEST_F(Base, SeesSetUp) {
  EXPECT_EQ(value_, 1);
}

TEST_F(Derived, TearDownFails) {
  EXPECT_EQ(value_, 2);
}

TEST_F(Derived, ResetsValue) {
  value_ = 1;
}

TEST_F(SkipInSetUp, NeverRuns) {
  FAIL() << "not reached";
}

TEST_F(FatalTearDown, Fails) {
  SUCCEED();
}

namespace {

class Even : public testing::TestWithParam<int> {};

const int listed[] = {8, 9};
const std::vector<int> in_vector = {10, 12};

class Grid : public ::testing::TestWithParam<std::tuple<bool, int>> {
 protected:
  // The order of the tuple's types must match the order of the members tied here.
  void SetUp() override { std::tie(flag_, n_) = GetParam(); }

  bool flag_ = false;
  int n_ = 0;
};

}  // namespace

// GoogleTest accepts an instantiation ahead of the tests it feeds. Of these two values, 1 fails.
INSTANTIATE_TEST_SUITE_P(Before, Even, testing::Values(0, 1));

TEST_P(Even, IsEven) {
  EXPECT_EQ(GetParam() % 2, 0) << "param " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Some, Even, testing::Values(2, 3, 4));
// The end of the range is excluded, so the values are 0, 3 and 6, and only 3 fails.
INSTANTIATE_TEST_SUITE_P(Stepped, Even, testing::Range(0, 7, 3));
INSTANTIATE_TEST_SUITE_P(Listed, Even, testing::ValuesIn(listed));
INSTANTIATE_TEST_SUITE_P(FromVector, Even, testing::ValuesIn(in_vector.begin(), in_vector.end()));

TEST_P(Grid, FlagMeansPositive) {
  EXPECT_EQ(flag_, n_ > 0);
}

// The four combinations split evenly: (false, -1) and (true, 1) pass, (false, 1) and (true, -1)
// fail.
INSTANTIATE_TEST_SUITE_P(, Grid, testing::Combine(testing::Bool(), testing::Values(-1, 1)));

namespace {

template <class T>
class Numbers : public testing::Test {
 protected:
  T zero_{};
};

using NumberTypes = testing::Types<int, double, unsigned char>;

template <class T>
class Sized : public testing::Test {};

}  // namespace

TYPED_TEST_SUITE(Numbers, NumberTypes);

TYPED_TEST(Numbers, ZeroIsZero) {
  // The base class depends on the type parameter, so the member is found only through this.
  EXPECT_EQ(this->zero_, TypeParam(0));
}

TYPED_TEST(Numbers, MinusOneIsNegative) {
  // For unsigned char, -1 wraps to 255, which is not below 0, so that type fails while int and
  // double pass.
  EXPECT_LT(TypeParam(-1), this->zero_);
}

TYPED_TEST_SUITE_P(Sized);

TYPED_TEST_P(Sized, FitsInFourBytes) {
  // Of the types instantiated below, char and int fit where int has four bytes; long long and
  // double take eight and fail.
  ASSERT_LE(sizeof(TypeParam), 4u);
}

// The registration must come after the patterns it lists and before any instantiation of the
// suite.
REGISTER_TYPED_TEST_SUITE_P(Sized, FitsInFourBytes);

using SmallTypes = testing::Types<char, int>;
INSTANTIATE_TYPED_TEST_SUITE_P(Small, Sized, SmallTypes);
typedef testing::Types<long long, double> LargeTypes;
INSTANTIATE_TYPED_TEST_SUITE_P(Large, Sized, LargeTypes);

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
