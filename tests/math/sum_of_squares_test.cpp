#include "solvix/math/sum_of_squares.h"

#include <gtest/gtest.h>

#include <vector>

namespace solvix {
namespace {

TEST(SumOfSquares, EmptyPairAndIndexOrder) {
  const double pair[] = {3, 4};
  EXPECT_EQ(sum_of_squares(pair, pair), 0.0);
  EXPECT_EQ(sum_of_squares(pair, pair + 2), 25.0);
  // In index order from 0.0: 1e16 + 1 + 1 rounds back to 1e16 each time,
  // while 1 + 1 + 1e16 would give 1e16 + 2.
  const std::vector<double> order = {1e8, 1, 1};
  EXPECT_EQ(sum_of_squares(order.data(), order.data() + order.size()), 1e16);
  const std::vector<double> reversed = {1, 1, 1e8};
  EXPECT_EQ(sum_of_squares(reversed.data(), reversed.data() + reversed.size()), 1e16 + 2);
}

}  // namespace
}  // namespace solvix
