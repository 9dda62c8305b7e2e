// The pair evaluations with their real fits on synthetic shots of known kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/initial_pair_evaluation.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"

namespace {

using namespace solvix;
namespace support = vistrel::support;

// Value-initialised, so the table holds its default members, the real fits, instead of scripted
// ones.
const detail::pair_eval_stages stages{};

struct shot_setup {
  support::Shot shot;
  support::SolveSetup setup;
};

shot_setup make(support::SceneKind kind) {
  support::SceneRecipe scene;
  scene.kind = kind;
  scene.frames = 30;
  scene.slots = 250;
  scene.points = kind == support::SceneKind::tripod ? 3000 : 1500;
  // A gapless track over 25 or more of the 30 frames covers at least frames 5 to 24, so widely
  // spaced pairs still share many tracks.
  scene.min_track_length = 25;
  scene.max_track_length = 30;
  scene.noise_sigma = kind == support::SceneKind::tripod ? 0.3 : 0.5;
  shot_setup s{support::make_shot(scene), {}};
  s.setup = support::make_solve_setup(s.shot.track_table(), scene.width, scene.height, 24.0,
                                      support::ShotType::specify_angle, scene.focal,
                                      support::SolveMethod::typical);
  return s;
}

// Hands on the solve's own parameters, with one camera for both frames. The generator is the
// caller's, so its state after the call can be compared.
pair_score evaluate(const shot_setup& s, std::uint64_t a, std::uint64_t b, bool test_rotation,
                    std::mt19937& rng) {
  const support::SolveSetup& u = s.setup;
  const camera_intrinsics view{u.focal, u.cx, u.cy, u.aspect};
  const auto& p = u.params;
  return detail::evaluate_initial_pair_with(
      stages, a, b, u.intrinsic_mode, view, view, u.segments.data(),
      u.segments.data() + u.segments.size(), u.grid.data(), u.grid_columns, test_rotation,
      p.twoview_ransac_threshold, p.ransac_confidence, p.ransac_max_trials,
      p.twoview_outlier_threshold, p.twoview_sba_max_iterations,
      p.twoview_sba_loop_max_iterations, 3, p.initial_trial_min_points, rng, [] {});
}

// Compares bytes, so two scores must agree to the last bit; a tolerance would hide a small
// dependence on the order of the frames.
bool same(const pair_score& x, const pair_score& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

TEST(RealPairEvaluation, AGeneralPairIsFarFromAPlaneAndFromARotation) {
  const shot_setup s = make(support::SceneKind::general);
  ASSERT_EQ(s.setup.intrinsic_mode, solvix::intrinsic_focal_known);
  std::mt19937 rng(5489);
  const pair_score score = evaluate(s, 4, 11, true, rng);
  EXPECT_GT(score.inlier_count, 100u);
  // The factor of two asks for a score well clear of the threshold, not one just past it.
  EXPECT_GT(score.planar_error, 2.0 * s.setup.params.planar_solve_threshold);
  EXPECT_GT(score.rotation_error, 2.0 * s.setup.params.rotation_solve_threshold);
  EXPECT_GT(score.planar_median_error, 0.0);

  std::mt19937 again(5489);
  EXPECT_TRUE(same(evaluate(s, 4, 11, true, again), score));
  // Equal states mean that the repeated run drew as many numbers as the first.
  EXPECT_EQ(again, rng);
  std::mt19937 swapped(5489);
  EXPECT_TRUE(same(evaluate(s, 11, 4, true, swapped), score));

  // Wider apart, no homography holds the inlier fraction RANSAC needs: the
  // planar fit fails, which the solve-type test reads as no plane.
  std::mt19937 wide(5489);
  const pair_score failed = evaluate(s, 4, 16, true, wide);
  EXPECT_GT(failed.inlier_count, 100u);
  // The inlier count comes from the reconstruction, which ran before the planar fit, so it
  // survives while both planar fields hold the failure code -2.
  EXPECT_EQ(failed.planar_error, -2.0);
  EXPECT_EQ(failed.planar_median_error, -2.0);
}

TEST(RealPairEvaluation, APlanarSceneFitsItsHomographyToNoiseLevel) {
  const shot_setup s = make(support::SceneKind::planar);
  std::mt19937 rng(5489);
  const pair_score score = evaluate(s, 4, 16, false, rng);
  EXPECT_GT(score.inlier_count, 100u);
  EXPECT_LT(score.planar_error, 1.5);
  // Both values are positions in the same sorted errors, at 0.5 and 0.8, so the median cannot be
  // the larger one; the 1e-12 lets them be equal.
  EXPECT_LT(score.planar_median_error, score.planar_error + 1e-12);
  EXPECT_EQ(score.rotation_error, -5.0);
  EXPECT_EQ(score.displacement, -3.0);
}

TEST(RealPairEvaluation, ATripodPairScoresItsRotationAndMotion) {
  const shot_setup s = make(support::SceneKind::tripod);
  const support::SolveSetup& u = s.setup;
  const camera_intrinsics view{u.focal, u.cx, u.cy, u.aspect};
  const auto& p = u.params;
  std::mt19937 rng(5489);
  const pair_score score = detail::rotation_pair_initialization_with(
      stages, 3, 18, u.intrinsic_mode, view, view, u.segments.data(),
      u.segments.data() + u.segments.size(), u.grid.data(), u.grid_columns,
      p.twoview_ransac_threshold, p.ransac_confidence, p.ransac_max_trials,
      p.twoview_outlier_threshold, p.twoview_sba_max_iterations, 3, p.initial_trial_min_points,
      rng, [] {});
  EXPECT_EQ(score.planar_error, -3.0);
  EXPECT_LT(score.rotation_error, 1.5);

  // The true motion of the tracks alive in both frames, at the same quantile.
  std::vector<double> moved;
  for (const track_segment& t : u.segments) {
    if (!t.observes(3) || !t.observes(18)) continue;
    moved.push_back((s.shot.true_pixel(18, t.column) - s.shot.true_pixel(3, t.column)).norm());
  }
  // The rotation-only count is the number of tracks seen in both frames, not of inliers. It is
  // checked first because the quantile position depends on it.
  ASSERT_EQ(moved.size(), score.inlier_count);
  // nth_element puts at this position the value a full sort would; the position is the whole part
  // of 0.8 n, as in the evaluation.
  std::nth_element(moved.begin(), moved.begin() + static_cast<std::ptrdiff_t>(0.8 * moved.size()),
                   moved.end());
  // The score uses noisy observations and leaves out those past the outlier threshold, while the
  // true motion takes in all shared tracks; hence the half pixel of tolerance.
  EXPECT_NEAR(score.displacement, moved[static_cast<std::size_t>(0.8 * moved.size())], 0.5);
}

}  // namespace
