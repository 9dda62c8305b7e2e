/*
 * Checks the generator in two ways, both repeatable because the seeds are fixed. Exact checks
 * replay the same seed through a second engine or generator, drawing in the same order as the code
 * under test. Statistical checks allow more than three standard deviations around the expected
 * value.
 */
#include "tests/support/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vistrel::support {
namespace {

TEST(Random, EngineIsTheStandardSequence) {
  // The standard fixes the 10000th output of a default-seeded mt19937_64.
  Random rng(5489);
  for (int i = 0; i < 9999; ++i) rng.engine()();
  EXPECT_EQ(rng.engine()(), 9981545732273789042ull);
}

TEST(Random, UniformTakesTheTop53Bits) {
  Random rng(42);
  std::mt19937_64 raw(42);
  for (int i = 0; i < 1000; ++i) {
    const double u = rng.uniform01();
    // The divisor is 2^53, so the division is exact and strict equality is fair.
    EXPECT_EQ(u, static_cast<double>(raw() >> 11) / 9007199254740992.0);
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(Random, SameSeedSameDraws) {
  Random a(7), b(7), c(8);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const double x = a.normal(), y = b.normal(), z = c.normal();
    EXPECT_EQ(x, y);
    differs |= x != z;
  }
  EXPECT_TRUE(differs);
}

TEST(Random, NormalHasUnitMomentsAndPinnedValues) {
  Random rng(5489);
  // Box-Muller from the first two uniforms; the second value is the sine half.
  Random pin(5489);
  // The declarators are evaluated left to right, so u1 gets the first uniform and u2 the second,
  // as in normal(). Swapping them would break the pinned values.
  const double u1 = 1.0 - pin.uniform01(), u2 = pin.uniform01();
  const double r = std::sqrt(-2.0 * std::log(u1));
  EXPECT_EQ(rng.normal(), r * std::cos(2.0 * std::numbers::pi * u2));
  EXPECT_EQ(rng.normal(), r * std::sin(2.0 * std::numbers::pi * u2));

  // The two calls above used up one whole pair, so the loop starts without a spare.
  constexpr int kDraws = 400000;
  double sum = 0.0, sum2 = 0.0, sum4 = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = rng.normal();
    sum += x;
    sum2 += x * x;
    sum4 += x * x * x * x;
  }
  EXPECT_NEAR(sum / kDraws, 0.0, 0.01);
  EXPECT_NEAR(sum2 / kDraws, 1.0, 0.01);
  EXPECT_NEAR(sum4 / kDraws, 3.0, 0.05);  // a Gaussian, not just any unit-variance law
}

TEST(Random, IntegersCoverTheirRangeEvenly) {
  Random rng(3);
  std::vector<int> counts(7, 0);
  for (int i = 0; i < 70000; ++i) {
    const int v = rng.between(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    ++counts[static_cast<std::size_t>(v + 3)];
  }
  // 70000 draws over 7 values give 10000 each with a standard deviation near 93, so 500 is more
  // than five of them.
  for (const int c : counts) EXPECT_NEAR(c, 10000, 500);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(rng.below(3), 3u);
  // Equal ends give a span of 1, for which below can only return 0.
  EXPECT_EQ(rng.between(5, 5), 5);
  EXPECT_EQ(rng.below(1), 0u);
}

TEST(Random, ChanceMatchesItsProbability) {
  Random rng(11);
  int hits = 0;
  for (int i = 0; i < 100000; ++i) hits += rng.chance(0.25);
  EXPECT_NEAR(hits, 25000, 600);
  // The comparison in chance is strict and uniform01 can be 0 at the least, so probability 0 never
  // succeeds.
  EXPECT_FALSE(Random(1).chance(0.0));
}

}  // namespace
}  // namespace vistrel::support
