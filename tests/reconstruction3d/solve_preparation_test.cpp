// What every solve starts from: the short-track filter and the keyframe
// spacing with its halving towards a least number of keyframes.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "solvix/reconstruction/keyframe_indices.h"
#include "solvix/reconstruction/rotation_reconstruction.h"
#include "solvix/reconstruction/short_tracks.h"

namespace vistrel::testing {
namespace {

using Frames = std::vector<std::uint64_t>;

TEST(RemoveShortTracks, KeepsLongEnoughSegmentsInOrderWithTheirIndex) {
  // The fields are column, index, first frame and end frame. The end is not part of the segment,
  // so its length is end - first.
  std::vector<solvix::track_segment> segments = {
      {3, 0, 10, 15},  // frames 10..14: exactly 5, kept
      {1, 1, 10, 14},  // frames 10..13: 4, dropped
      {0, 2, 11, 30},
      {7, 3, 12, 12},  // empty
      {2, 4, 20, 25},
  };
  EXPECT_EQ(solvix::remove_short_tracks(segments, 5), 3u);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].index, 0);
  EXPECT_EQ(segments[0].column, 3);
  // The index still names the place in the original list, though this segment has moved from third
  // to second.
  EXPECT_EQ(segments[1].index, 2);
  EXPECT_EQ(segments[2].index, 4);
  EXPECT_EQ(segments[2].first_frame, 20);
}

TEST(RemoveShortTracks, ZeroOrNegativeMinimumKeepsEverySegment) {
  std::vector<solvix::track_segment> segments = {{0, 0, 5, 6}, {1, 1, 7, 7}};
  // The empty segment {7, 7} stays because 0 >= 0. The minimum of -3 must be compared as a signed
  // number; as an unsigned one it would be huge and drop everything.
  EXPECT_EQ(solvix::remove_short_tracks(segments, 0), 2u);
  EXPECT_EQ(solvix::remove_short_tracks(segments, -3), 2u);
  std::vector<solvix::track_segment> none;
  EXPECT_EQ(solvix::remove_short_tracks(none, 5), 0u);
}

struct SpacingCase {
  const char* name;
  std::uint64_t first, end;
  double step;
  Frames expected;
};

class KeyframeSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(KeyframeSpacing, Builds) {
  const SpacingCase& c = GetParam();
  Frames keyframes;
  solvix::build_keyframe_indices(c.first, c.end, c.step, keyframes);
  EXPECT_EQ(keyframes, c.expected);
}

// The last frame, end - 1, is added unless the grid already hits it. In the fractional case 0 +
// 1.625 gives 1, then 1 + 1.625 = 2.625 gives 2, then 3; summing exactly would give 3.25 and skip
// frame 2.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyframeSpacing,
    ::testing::Values(
        SpacingCase{"Thirteen", 0, 30, 13.0, {0, 13, 26, 29}},
        SpacingCase{"LastAlreadyOnGrid", 0, 27, 13.0, {0, 13, 26}},
        SpacingCase{"FractionalStepAccumulatesFromTheIntegerPart", 0, 4, 1.625, {0, 1, 2, 3}},
        SpacingCase{"OneFrame", 7, 8, 13.0, {7}},
        SpacingCase{"OffsetStart", 5, 30, 10.0, {5, 15, 25, 29}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KeyframeSpacing, StepBelowOneThrows) {
  Frames keyframes;
  // Each position is cut to its integer part, so from frame 0 a step of 0.5 would land on 0 again
  // and never advance.
  EXPECT_THROW(solvix::build_keyframe_indices(0, 10, 0.0, keyframes), std::invalid_argument);
  EXPECT_THROW(solvix::build_keyframe_indices(0, 10, 0.5, keyframes), std::invalid_argument);
  EXPECT_TRUE(keyframes.empty());
}

TEST(KeyframeSpacing, HalvesTowardsTheLeastCount) {
  // 13 -> 6.5 -> 3.25 -> 1.625 before four keyframes exist.
  EXPECT_EQ(solvix::keyframe_indices_at_least(0, 5, 13.0, 4), (Frames{0, 1, 2, 3, 4}));
  EXPECT_EQ(solvix::keyframe_indices_at_least(0, 4, 13.0, 4), (Frames{0, 1, 2, 3}));
  EXPECT_EQ(solvix::keyframe_indices_at_least(0, 60, 13.0, 4), (Frames{0, 13, 26, 39, 52, 59}));
  // 6.5 already gives five keyframes over [0, 30).
  EXPECT_EQ(solvix::keyframe_indices_at_least(0, 30, 13.0, 5), (Frames{0, 6, 12, 18, 24, 29}));
}

TEST(KeyframeSpacing, ShortRangeStopsHalvingAtOneFrame) {
  // Fewer frames than keyframes asked for: the spacing ends at one frame.
  EXPECT_EQ(solvix::keyframe_indices_at_least(0, 3, 13.0, 4), (Frames{0, 1, 2}));
}

TEST(KeyframeSpacing, RotationGridIsTheSameRuleWithAnIntegerStep) {
  for (std::uint64_t frequency : {1u, 2u, 10u, 24u})
    for (std::uint64_t end : {2u, 21u, 30u, 61u}) {
      Frames expected;
      // An integer step has no fraction to cut off, so both functions must agree, also where the
      // frequency exceeds the range, as with 24 and an end of 2.
      solvix::build_keyframe_indices(0, end, static_cast<double>(frequency), expected);
      EXPECT_EQ(solvix::rotation_keyframe_indices(0, end, frequency), expected);
    }
  EXPECT_THROW(solvix::rotation_keyframe_indices(0, 10, 0), std::invalid_argument);
}

}  // namespace
}  // namespace vistrel::testing
