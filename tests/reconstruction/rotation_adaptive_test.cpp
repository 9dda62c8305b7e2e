// Adaptive keyframing of the tripod solve when outer keyframes fail.
#include <gtest/gtest.h>

#include <random>
#include <cstdio>

#include "solvix/reconstruction/rotation_reconstruction.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

TEST(AdaptiveKeyframing, AFailingCandidateMovesHalfwayUntilNextToTheRange) {
  support::SceneRecipe scene = tripod_scene(41, false);
  scene.min_track_length = 25;
  const support::Shot shot = support::make_shot(scene);
  support::SolveSetup u = support::make_solve_setup(
      shot.track_table(), scene.width, scene.height, 24.0, support::ShotType::fixed_angle,
      scene.focal, support::SolveMethod::tripod_pan);
  // Nothing links a frame from 25 on to an earlier one.
  for (solvix::track_segment& s : u.segments)
    if (s.first_frame < 25) s.end_frame = std::min(s.end_frame, 25);
  u.params.keyframe_frequency = 10;
  const std::vector<std::uint64_t> keyframes = {0, 10, 20, 30, 40};
  solvix::initial_pair_map map;
  for (const std::uint64_t d : {1u, 2u, 4u})
    for (std::uint64_t i = 0; i + d < keyframes.size(); ++i)
      map[{i, i + d}] = {100, -2.0, -6.0, -2.0, -2.0};
  map[{0, 1}] = {100, -3, 0.2, -3, 50.0};
  solvix::nview_reconstruction r;
  vistrel::support::LogCapture log;
  std::mt19937 rng(5489u);
  ASSERT_EQ(solvix::rotation_keyframe_reconstruction(
                keyframes, map, r, 0, 41, u.segments.data(), u.segments.data() + u.segments.size(),
                u.grid.data(), u.grid_columns, u.focal, u.cx, u.cy, u.aspect, u.intrinsic_mode,
                u.params, rng, [] {}),
            0);
  const std::string text = log.text();
  // The cameras end where the links end, without gaps.
  ASSERT_FALSE(r.cameras.empty());
  EXPECT_EQ(r.cameras.begin()->first, 0u);
  EXPECT_EQ(r.cameras.rbegin()->first, 24u);
  EXPECT_EQ(r.cameras.size(), 25u);
  // Each retry halves the distance to the range; the last is adjacent to it.
  const std::string tag = "Adaptive keyframing: ";
  std::vector<std::pair<int, int>> moves;
  for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
    int from = 0, to = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at + tag.size(), "%d => %d", &from, &to), 2);
    moves.emplace_back(from, to);
  }
  // From 30 with the range ending at 20: 25, then 22 succeeds; and so on
  // until 25, next to the range ending at 24, fails and ends the side.
  const std::vector<std::pair<int, int>> expected = {{30, 25}, {25, 22}, {32, 27}, {27, 24},
                                                     {34, 29}, {29, 26}, {26, 25}};
  EXPECT_EQ(moves, expected);
  const std::size_t last = text.rfind("\n[Rotation] Reconstructing keyframe 25\n");
  EXPECT_EQ(text.find("\n[Rotation] Reconstructing keyframe", last + 1), std::string::npos);
  EXPECT_NE(text.find("\n[Rotation] Reconstructing non-keyframes ... \n", last),
            std::string::npos);
}

}  // namespace
}  // namespace vistrel::testing
