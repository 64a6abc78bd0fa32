// RANDOM: 24 bits per number, so never 1.0, and a seed that repeats its sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "test_hooks.h"
#include "zan/runtime.h"

namespace {

// Checks how RANDOM turns bits into a float, either from a fixed source given to set_random_bits
// or from the seeded generator. SetUp gives each test a fresh state, and TearDown passes an empty
// source so that a fixed one does not reach later tests.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { zan::reset_for_test(); }
  void TearDown() override { zan::set_random_bits({}); }
};

std::vector<float> draws(int n) {
  std::vector<float> values;
  for (int i = 0; i < n; ++i) values.push_back(zan::RANDOM());
  return values;
}

TEST_F(RandomTest, TheLargestBitsStayBelowOne) {
  for (std::uint32_t bits : {0xFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(bits);
    zan::set_random_bits([bits] { return bits; });
    const float x = zan::RANDOM();
    EXPECT_LT(x, 1.0f);
    // The largest x, 1 - 2^-24, times 52 must still round to a float below 52, so that the result
    // is 52 and never 53.
    EXPECT_EQ(zan::FLOOR(x * 52) + 1, 52.0f);
  }
}

TEST_F(RandomTest, ZeroBitsGiveZero) {
  zan::set_random_bits([] { return 0u; });
  EXPECT_EQ(zan::RANDOM(), 0.0f);
  EXPECT_EQ(zan::FLOOR(zan::RANDOM() * 52) + 1, 1.0f);
}

TEST_F(RandomTest, BitsAreScaledBy2ToTheMinus24) {
  // 0x800000 is 2^23, and 2^23 / 2^24 = 0.5.
  zan::set_random_bits([] { return 0x800000u; });
  EXPECT_EQ(zan::RANDOM(), 0.5f);
  zan::set_random_bits([] { return 1u; });
  EXPECT_EQ(zan::RANDOM(), std::ldexp(1.0f, -24));
}

TEST_F(RandomTest, TheSameSeedGivesTheSameSequence) {
  zan::seed_random(42);
  const auto first = draws(200);
  zan::seed_random(42);
  EXPECT_EQ(draws(200), first);
  zan::seed_random(43);
  EXPECT_NE(draws(200), first);
}

TEST_F(RandomTest, AnEmptyBitsSourceGivesTheGeneratorBack) {
  zan::seed_random(7);
  const auto expected = draws(10);
  zan::seed_random(7);
  zan::set_random_bits([] { return 0u; });
  // This draw must not advance the generator, or the ten numbers below would start one late.
  EXPECT_EQ(zan::RANDOM(), 0.0f);
  zan::set_random_bits({});
  EXPECT_EQ(draws(10), expected);
}

TEST_F(RandomTest, GeneratedNumbersAreWholeMultiplesOfTheStepBelowOne) {
  zan::seed_random(2024);
  for (float x : draws(5000)) {
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
    // 16777216 is 2^24. Scaling by a power of two is exact here, so any fraction left belongs to x
    // itself.
    const float scaled = x * 16777216.0f;
    ASSERT_EQ(scaled, std::floor(scaled));
    const float card = zan::FLOOR(x * 52) + 1;
    ASSERT_GE(card, 1.0f);
    ASSERT_LE(card, 52.0f);
  }
}

}  // namespace
