/*
 * Walks a list of 2D points while skipping those whose flag is zero, and checks the memory layout
 * of a tracking cell.
 */
#include "solvix/math/masked_iterator.h"
#include "solvix/math/tracking_feature.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace solvix {
namespace {

std::vector<std::array<double, 2>> walk(const std::vector<double>& points,
                                        const std::vector<std::uint32_t>& flags) {
  // One flag stands for two doubles, x and y.
  const masked_iterator begin(points.data(), points.data() + points.size(), flags.data(),
                              flags.data() + flags.size());
  std::vector<std::array<double, 2>> seen;
  for (masked_iterator it = begin; it != begin.end(); ++it) seen.push_back(*it);
  return seen;
}

TEST(MaskedIterator, VisitsOnlyFlaggedPoints) {
  const std::vector<double> points = {0, 1, 10, 11, 20, 21, 30, 31, 40, 41};
  using seen = std::vector<std::array<double, 2>>;
  EXPECT_EQ(walk(points, {1, 0, 1, 0, 1}), (seen{{0, 1}, {20, 21}, {40, 41}}));
  // A flag of 7 counts as set, so the flag need not be 1.
  EXPECT_EQ(walk(points, {0, 0, 0, 0, 7}), (seen{{40, 41}}));
  EXPECT_EQ(walk(points, {0, 0, 0, 0, 0}), seen{});
  EXPECT_EQ(walk(points, {1, 1, 1, 1, 1}).size(), 5u);
  EXPECT_EQ(walk({}, {}), seen{});

  const std::vector<std::uint32_t> flags = {0, 1, 0, 1, 0};
  masked_iterator it(points.data(), points.data() + points.size(), flags.data(),
                     flags.data() + flags.size());
  // Construction already moves to the first flagged point, position 1 here. An increment goes from
  // 1 to 3 past the unflagged 2, and the next one runs past 4 to the end.
  EXPECT_EQ(it.position(), 1u);
  const masked_iterator before = it++;
  EXPECT_EQ(before.position(), 1u);
  EXPECT_EQ(it.position(), 3u);
  EXPECT_EQ((*it)[0], 30);
  ++it;
  EXPECT_EQ(it, before.end());
}

TEST(TrackingFeature, SixteenByteCellsInFieldOrder) {
  const tracking::tracking_feature<float> cell{1.5f, -2.0f, 3, 4};
  // Four fields of four bytes with no padding, at offsets 0, 4, 8 and 12.
  EXPECT_EQ(sizeof(cell), 16u);
  EXPECT_EQ(offsetof(tracking::tracking_feature<float>, status), 8u);
  EXPECT_EQ(offsetof(tracking::tracking_feature<float>, fourth), 12u);
  EXPECT_EQ(cell.y, -2.0f);
}

}  // namespace
}  // namespace solvix
