// Scores of keyframe pairs for the tripod solve's initial-pair search, and
// the candidate order.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "solvix/reconstruction/rotation_pair_initialization.h"
#include "solvix/twoview/denormalize_3x3.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

// Builds one synthetic tripod shot, scores pairs of its frames through
// rotation_pair_initialization and checks the numbers that come back, including the codes that
// stand in for a result when an evaluation fails. make_fixture renders the shot and derives the
// solve setup from its track table, and score unpacks that setup into the long argument list. Two
// further tests need no shot: one checks denormalize_3x3 against the matrix product, the other
// checks the order in which scored candidates are sorted.
struct Fixture {
  support::Shot shot;
  support::SolveSetup setup;
};

Fixture make_fixture() {
  support::SceneRecipe scene = tripod_scene(30, false);
  scene.min_track_length = 30;
  Fixture f{support::make_shot(scene), {}};
  f.setup = support::make_solve_setup(f.shot.track_table(), scene.width, scene.height, 24.0,
                                      support::ShotType::specify_angle, scene.focal,
                                      support::SolveMethod::tripod_pan);
  return f;
}

// The generator is seeded anew in each call, so calls with equal arguments draw the same random
// sequence and their scores can be compared exactly. Both frames get the same intrinsics, which
// leaves the frame order as the sole difference when a and b are swapped.
solvix::pair_score score(Fixture& f, std::uint64_t a, std::uint64_t b, std::uint32_t mode,
                         double outlier_threshold, std::uint64_t min_points = 20) {
  support::SolveSetup& s = f.setup;
  std::mt19937 rng(5489u);
  const solvix::camera_intrinsics view{s.focal, s.cx, s.cy, s.aspect};
  return solvix::rotation_pair_initialization(
      a, b, mode, view, view, s.segments.data(), s.segments.data() + s.segments.size(),
      s.grid.data(), s.grid_columns, s.params.twoview_ransac_threshold,
      s.params.ransac_confidence, s.params.ransac_max_trials, outlier_threshold,
      s.params.twoview_sba_max_iterations, 3, min_points, rng, [] {});
}

TEST(RotationPairScore, ErrorAndDisplacementOfAGoodPair) {
  Fixture f = make_fixture();
  const solvix::pair_score s = score(f, 0, 20, 0, f.setup.params.twoview_outlier_threshold);
  EXPECT_GT(s.inlier_count, 100u);
  // In mode 0 both planar fields hold -3 even for a good pair, so a negative planar error alone
  // does not mark a failure; the rotation error and the displacement do.
  EXPECT_EQ(s.planar_error, -3.0);
  EXPECT_EQ(s.planar_median_error, -3.0);
  EXPECT_GT(s.rotation_error, 0.0);
  EXPECT_LT(s.rotation_error, 1.0);  // 0.3 px noise
  // 20 frames of a 20 degree pan over 30 frames move points by about 350 px.
  EXPECT_GT(s.displacement, 200.0);
  EXPECT_LT(s.displacement, 600.0);

  // Exact equality is demanded here, not closeness: the score may not depend on which frame is
  // named first.
  const solvix::pair_score swapped = score(f, 20, 0, 0, f.setup.params.twoview_outlier_threshold);
  EXPECT_EQ(swapped.inlier_count, s.inlier_count);
  EXPECT_EQ(swapped.rotation_error, s.rotation_error);
  EXPECT_EQ(swapped.displacement, s.displacement);
}

TEST(RotationPairScore, CodesForFailedEvaluations) {
  Fixture f = make_fixture();
  // Asking for 100000 points is far beyond what 400 track slots can give. The pair is rejected
  // with -1 in the other four fields, while the inlier count is still reported.
  const solvix::pair_score few = score(f, 0, 20, 0, 10.0, 100000);
  EXPECT_EQ(few.planar_error, -1.0);
  EXPECT_EQ(few.rotation_error, -1.0);
  EXPECT_EQ(few.planar_median_error, -1.0);
  EXPECT_EQ(few.displacement, -1.0);
  EXPECT_GT(few.inlier_count, 0u);

  // Nothing within a zero threshold: a failed pair, never a zero motion.
  const solvix::pair_score none = score(f, 0, 20, 0, 0.0);
  // The two calls differ in outlier threshold and in required points yet report the same count, so
  // inlier_count is settled before either of them applies.
  EXPECT_EQ(none.inlier_count, few.inlier_count);
  EXPECT_EQ(none.planar_error, -3.0);
  EXPECT_EQ(none.rotation_error, -1.0);
  EXPECT_EQ(none.displacement, -1.0);

  vistrel::support::LogCapture log;
  EXPECT_THROW(score(f, 0, 20, 5, 10.0), std::runtime_error);
}

TEST(Denormalize3x3, IsK2MK1Inverse) {
  const double M[9] = {0.9, -0.1, 0.2, 0.15, 1.1, -0.05, 0.01, 0.02, 1.0};
  double out[9];
  solvix::denormalize_3x3(M, 1000, 900, 320, 240, 1200, 1300, 400, 300, out);
  Eigen::Matrix3d K1, K2, m;
  K1 << 1000, 0, 320, 0, 900, 240, 0, 0, 1;
  K2 << 1200, 0, 400, 0, 1300, 300, 0, 0, 1;
  // Both arrays are row-major: index 5 goes to row 1, column 2.
  for (int i = 0; i < 9; ++i) m(i / 3, i % 3) = M[i];
  const Eigen::Matrix3d expected = K2 * m * K1.inverse();
  // The bound works out to 1e-6, which leaves room for rounding in entries that reach the
  // thousands.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], expected(i / 3, i % 3), 1e-12 * 1e6);
}

TEST(InitialPairCandidates, SortByCountTimesDisplacementKeepingTies) {
  // The products of count and displacement are -20, 30, 30, 0.5 and 0 in this order. A pair
  // without inliers scores 0 and so still ranks ahead of the failed one, whose negative
  // displacement makes its product negative.
  std::vector<solvix::initial_pair_candidate> c = {
      {{0, 1}, {10, -3, 0, -3, -2.0}},  // failed: behind everything computed
      {{0, 2}, {10, -3, 0, -3, 3.0}},
      {{1, 3}, {15, -3, 0, -3, 2.0}},   // same product as (0, 2)
      {{2, 3}, {1, -3, 0, -3, 0.5}},
      {{1, 2}, {0, -3, 0, -3, 5.0}}};
  solvix::sort_initial_pair_candidates(c.data(), c.data() + c.size(),
                                       solvix::pair_ranking::displacement);
  const std::vector<solvix::keyframe_pair> order = {{0, 2}, {1, 3}, {2, 3}, {1, 2}, {0, 1}};
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(c[i].pair, order[i]) << i;
}

}  // namespace
}  // namespace vistrel::testing
