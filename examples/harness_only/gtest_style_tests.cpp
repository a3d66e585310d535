// A GoogleTest-style suite moved over unchanged: built against harness::gtest_compat, which maps
// <gtest/gtest.h> onto the harness and supplies main().
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Words : public ::testing::Test {
 protected:
  void SetUp() override { words_ = {"adopt", "ed"}; }
  std::vector<std::string> words_;
};

class Lengths : public ::testing::TestWithParam<int> {};

}  // namespace

TEST(Joining, TwoWords) {
  EXPECT_EQ(std::string("adopt") + "ed", "adopted");
}

TEST_F(Words, SetUpFilledThem) {
  ASSERT_EQ(words_.size(), 2u);
  EXPECT_STREQ(words_[1].c_str(), "ed");
}

TEST_P(Lengths, AreSmall) {
  EXPECT_LT(GetParam(), 10);
}

INSTANTIATE_TEST_SUITE_P(Few, Lengths, ::testing::Values(1, 2, 3));
