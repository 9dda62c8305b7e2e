/*
 * Tests rotation estimation between two views taken from one position, at three levels. The RANSAC
 * estimators run on generated point pairs whose rotation, focal lengths and outliers are known;
 * the minimal solvers run on hand-made samples; the scorers are compared with one another. The
 * variants differ in which focal lengths they correct: none, view 2, one factor shared by both
 * views, or one factor for each. A model is stored as its factors followed by nine row-major
 * rotation entries.
 */
#include "solvix/math/rotation3_2point.h"
#include "solvix/math/rotation3_fl2_3point.h"

#include "tests/support/pinhole_camera.h"
#include "tests/support/two_view.h"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <cmath>
#include <numbers>
#include <vector>

namespace solvix {
namespace {

using vistrel::support::TripodPair;
using vistrel::support::TripodPairRecipe;

constexpr double kPi = std::numbers::pi;

// Entries are copied by index because Eigen stores matrices column by column by default, so
// copying the memory straight across would transpose the rotation.
Eigen::Matrix3d matrix_of(const double* r) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[3 * i + j];
  return m;
}

// Gives the angle of the rotation that takes b to a, from trace = 1 + 2 cos(angle). The clamp
// keeps rounding from sending acos out of its domain when the two are equal.
double angle_between(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  return std::acos(std::clamp(((a * b.transpose()).trace() - 1) / 2, -1.0, 1.0));
}

// Interleaved pixels of both views and the estimator's input over them.
struct tripod_input {
  // The input refers to the storage of these two vectors, so they must outlive it and must not
  // grow once it has been built.
  std::vector<double> view1, view2;
  rotation_estimation_input in;
};

// The focal lengths come from the caller and not from the pair, so a test can hand over wrong ones
// and check the factor that corrects them. Principal points and aspect ratios are always the true
// ones.
tripod_input input_for(const TripodPair& pair, double focal1, double focal2, double threshold) {
  tripod_input t;
  for (std::size_t i = 0; i < pair.x1.size(); ++i) {
    t.view1.insert(t.view1.end(), {pair.x1[i].x(), pair.x1[i].y()});
    t.view2.insert(t.view2.end(), {pair.x2[i].x(), pair.x2[i].y()});
  }
  // This has to follow the loop: an insert may reallocate the vectors and leave earlier pointers
  // dangling.
  const auto columns = make_correspondence_columns(t.view1.data(), t.view2.data());
  // The fields are filled by position, so their order must match the declaration of
  // rotation_estimation_input.
  t.in = {pair.x1.size(), columns.x1, columns.y1, columns.x2, columns.y2,
          focal1, pair.view1.cx, pair.view1.cy, pair.view1.aspect,
          focal2, pair.view2.cx, pair.view2.cy, pair.view2.aspect,
          threshold, 1000, 0.995};
  return t;
}

// Without noise, the true matches fit the model up to rounding. The 2 pixel outlier threshold
// equals the one that the callers give to the estimator, which lets them demand exact inlier
// flags.
TripodPair tripod_with_outliers(double focal1, double focal2) {
  TripodPairRecipe pair_recipe;
  pair_recipe.focal1 = focal1;
  pair_recipe.focal2 = focal2;
  pair_recipe.noise_sigma = 0.0;
  pair_recipe.outlier_fraction = 0.3;
  pair_recipe.outlier_threshold_px = 2.0;
  return make_tripod_pair(pair_recipe);
}

void expect_true_inliers(const TripodPair& pair, const std::vector<std::uint32_t>& flags) {
  // The size check comes first because the loop indexes both vectors; when it fails, it leaves
  // this helper but not the calling test.
  ASSERT_EQ(flags.size(), pair.outlier.size());
  for (std::size_t i = 0; i < flags.size(); ++i)
    EXPECT_EQ(flags[i], pair.outlier[i] ? 0u : 1u) << "correspondence " << i;
}

// The truth must not be its own transpose, or a transposed result would pass.
void expect_rotation(const TripodPair& pair, const matrix3& r) {
  // The angle between a rotation and its transpose is twice its own angle for turns below a
  // quarter, so this asks for a turn of more than 0.025 radians.
  ASSERT_GT(angle_between(pair.R, pair.R.transpose()), 0.05);
  EXPECT_LT(angle_between(matrix_of(r.data()), pair.R), 1e-3);
  // R ray1 is parallel to ray2 for an inlier.
  const std::size_t i = pair.outlier[0] ? pair.outlier_indices.size() : 0;
  const Eigen::Vector3d ray1 = pair.rays[i], ray2 = pair.R * ray1;
  // A cosine above 1 - 1e-6 means that the directions differ by less than about 1.4e-3 radians.
  EXPECT_GT((matrix_of(r.data()) * ray1).normalized().dot(ray2.normalized()), 1 - 1e-6);
}

TEST(RotationEstimators, PlainRecoversTheTripodRotation) {
  const TripodPair pair = tripod_with_outliers(1000, 1200);
  // This variant has no factor to absorb an error, so it gets the true focal length of each view.
  tripod_input t = input_for(pair, 1000, 1200, 2.0);
  std::mt19937 rng(5489);
  const rotation3_est_2view_2point_ransac est(t.in, rng);
  // The model is read only after success has been asserted.
  ASSERT_EQ(est.result.status, ransac_status::success);
  expect_rotation(pair, est.rotation);
  expect_true_inliers(pair, est.result.inliers);
}

TEST(RotationEstimators, Fl1RecoversViewTwosFactor) {
  const TripodPair pair = tripod_with_outliers(1000, 1200);
  // View 2 was made with focal length 1200 but is declared as 1000, so the factor to find is 1200
  // / 1000 = 1.2. View 1 is declared correctly, since this variant does not adjust it.
  tripod_input t = input_for(pair, 1000, 1000, 2.0);
  std::mt19937 rng(5489);
  const rotation3_fl1_est_2view_2point_ransac est(t.in, rng);
  ASSERT_EQ(est.result.status, ransac_status::success);
  EXPECT_NEAR(est.focal_factor, 1.2, 1e-3);
  expect_rotation(pair, est.rotation);
  expect_true_inliers(pair, est.result.inliers);
}

TEST(RotationEstimators, FlRecoversTheCommonFactor) {
  const TripodPair pair = tripod_with_outliers(1200, 1200);
  // Both views are declared as 1000 and were made with 1200, so a single shared factor of 1.2
  // explains them.
  tripod_input t = input_for(pair, 1000, 1000, 2.0);
  std::mt19937 rng(5489);
  const rotation3_fl_est_2view_2point_ransac est(t.in, rng);
  ASSERT_EQ(est.result.status, ransac_status::success);
  EXPECT_NEAR(est.focal_factor, 1.2, 1e-3);
  expect_rotation(pair, est.rotation);
  expect_true_inliers(pair, est.result.inliers);
}

TEST(RotationEstimators, Fl2RecoversBothFactors) {
  const TripodPair pair = tripod_with_outliers(1000, 1200);
  // Both declared values are wrong, and by different ratios: 1000 / 800 = 1.25 for view 1 and 1200
  // / 1000 = 1.2 for view 2.
  tripod_input t = input_for(pair, 800, 1000, 2.0);
  std::mt19937 rng(5489);
  const rotation3_fl2_est_2view_3point_ransac est(t.in, rng);
  ASSERT_EQ(est.result.status, ransac_status::success);
  EXPECT_NEAR(est.focal_factor1, 1.25, 1e-3);
  EXPECT_NEAR(est.focal_factor2, 1.2, 1e-3);
  expect_rotation(pair, est.rotation);
  expect_true_inliers(pair, est.result.inliers);
}

TEST(RotationEstimators, NoisyPairKeepsEveryOutlierOut) {
  TripodPairRecipe pair_recipe;
  pair_recipe.noise_sigma = 0.5;
  pair_recipe.outlier_fraction = 0.3;
  pair_recipe.outlier_threshold_px = 3.0;
  const TripodPair pair = make_tripod_pair(pair_recipe);
  tripod_input t = input_for(pair, 1000, 1000, 3.0);
  for (const int estimator : {0, 1}) {
    // A new generator with the same seed for each estimator keeps its samples independent of what
    // ran before it.
    std::mt19937 rng(5489);
    std::vector<std::uint32_t> flags;
    Eigen::Matrix3d r;
    if (estimator == 0) {
      const rotation3_fl1_est_2view_2point_ransac est(t.in, rng);
      ASSERT_EQ(est.result.status, ransac_status::success);
      EXPECT_NEAR(est.focal_factor, 1.2, 0.02);
      flags = est.result.inliers;
      r = matrix_of(est.rotation.data());
    } else {
      const rotation3_fl2_est_2view_3point_ransac est(t.in, rng);
      ASSERT_EQ(est.result.status, ransac_status::success);
      EXPECT_NEAR(est.focal_factor1, 1.0, 0.03);
      EXPECT_NEAR(est.focal_factor2, 1.2, 0.03);
      flags = est.result.inliers;
      r = matrix_of(est.rotation.data());
    }
    EXPECT_LT(angle_between(r, pair.R), 5e-3) << estimator;
    std::size_t kept = 0, inliers = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      // The two sides are judged differently: a flagged outlier is an error, while noise may push
      // a true match past the threshold, so a tenth of those may be lost.
      if (pair.outlier[i]) {
        EXPECT_EQ(flags[i], 0u) << "outlier " << i;
      } else {
        ++inliers;
        kept += flags[i];
      }
    }
    // Multiplying before dividing keeps the integer arithmetic close: 70 inliers require 63 kept
    // ones.
    EXPECT_GE(kept, inliers * 9 / 10) << estimator;
  }
}

TEST(RotationEstimators, TooFewCorrespondencesFail) {
  const TripodPair pair = make_tripod_pair(TripodPairRecipe{});
  tripod_input t = input_for(pair, 1000, 1200, 2.0);
  // Only the count is lowered, to one below the sample size of the variant under test: 2 for the
  // three-point estimator, then 1 for the two-point ones. Failure must be reported by status, with
  // the inlier list left empty and not filled with zeros.
  t.in.n = 2;
  std::mt19937 rng(5489);
  EXPECT_EQ(rotation3_fl2_est_2view_3point_ransac(t.in, rng).result.status, ransac_status::failure);
  t.in.n = 1;
  EXPECT_EQ(rotation3_est_2view_2point_ransac(t.in, rng).result.status, ransac_status::failure);
  EXPECT_TRUE(rotation3_fl1_est_2view_2point_ransac(t.in, rng).result.inliers.empty());
}

// With scale 1000 and centre 0, pixel (100, -50) stands for the ray (0.1, -0.05, 1), which keeps
// the samples below easy to work out by hand.
const projection_scales unit_view{1000, 1000, 0, 0};

std::vector<double> workspace() { return std::vector<double>(256, 0.0); }

TEST(RotationSolvers, IdenticalViewsGiveTheIdentity) {
  rotation3_est_2view_2point solver{unit_view, unit_view, workspace()};
  const point_correspondence rows[2] = {{100, -50, 100, -50}, {-200, 120, -200, 120}};
  std::array<rotation_model<0>, 1> out;
  ASSERT_EQ(solver.solve(rows, out), 1u);
  const matrix3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[0][i], identity[i], 1e-15);
}

TEST(RotationSolvers, Fl1WorkedExample) {
  // View 2 seen with focal 1200 and no rotation; the quadratic has
  // a = -0.118904 and the roots t = 1.44 and about 0.000927.
  rotation3_fl1_est_2view_2point solver{unit_view, unit_view, workspace()};
  // View 2 is view 1 times 1.2: (100, -50) becomes (120, -60). A rotation preserves the angle
  // between the two rays, and squaring that condition gives a quadratic in t, the square of the
  // factor.
  const point_correspondence rows[2] = {{100, -50, 120, -60}, {-200, 120, -240, 144}};
  std::array<rotation_model<1>, 2> out;
  ASSERT_EQ(solver.solve(rows, out), 2u);
  // The factor is the root of t, so 1.44 gives 1.2.
  EXPECT_NEAR(out[0][0], 1.2, 1e-12);
  const matrix3 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[0][1 + i], identity[i], 1e-12);
  // Squaring also admits a root at which the cosine has the wrong sign: in view 2 its numerator is
  // -0.03744 + 0.000927, against 0.974 in view 1. The solver returns this model too, so a caller
  // has to score both.
  EXPECT_NEAR(out[1][0], std::sqrt(0.000927), 2e-4);

  // The first model reproduces every such correspondence exactly.
  const double view1[2] = {30, 70}, view2[2] = {36, 84};
  // The test point (30, 70) scales by 1.2 to (36, 84), so its error is zero up to rounding and it
  // must be flagged as an inlier.
  const rotation_model_scorer<focal_factors::view2> scorer{{1.0, unit_view, unit_view}};
  std::uint32_t flag = 0;
  EXPECT_NEAR(scorer.score(out[0], 1, make_correspondence_columns(view1, view2), {&flag, 1}), 0,
              1e-20);
  EXPECT_EQ(flag, 1u);
}

TEST(RotationSolvers, DegenerateSamplesGiveNoModel) {
  // Both rows on one ray of view 1: no rotation, never a NaN model.
  const point_correspondence same_ray[2] = {{100, -50, 120, -60}, {100, -50, -240, 144}};
  std::array<rotation_model<0>, 1> plain_out;
  // Three slots let one array serve both one-factor solvers.
  std::array<rotation_model<1>, 3> factor_out;
  rotation3_est_2view_2point plain{unit_view, unit_view, workspace()};
  EXPECT_EQ(plain.solve(same_ray, plain_out), 0u);
  rotation3_fl_est_2view_2point fl{unit_view, unit_view, workspace()};
  EXPECT_EQ(fl.solve(same_ray, factor_out), 0u);
  rotation3_fl1_est_2view_2point fl1{unit_view, unit_view, workspace()};
  // Here the whole row is repeated. The angles agree, but one direction leaves the turn about
  // itself undetermined, so there is still no model.
  const point_correspondence identical[2] = {{100, -50, 120, -60}, {100, -50, 120, -60}};
  EXPECT_EQ(fl1.solve(identical, factor_out), 0u);
  // A non-positive discriminant gives nothing either.
  const point_correspondence far_apart[2] = {{0, 0, 0, 0}, {1000, 0, 0, 1e-9}};
  // The solver runs once, in the loop header. In view 1 the rays are 45 degrees apart and in view
  // 2 they almost coincide; no count is demanded, but any model returned must be finite.
  for (std::size_t m = fl1.solve(far_apart, factor_out), i = 0; i < m; ++i)
    for (const double v : factor_out[i]) EXPECT_TRUE(std::isfinite(v));
}

TEST(RotationSolvers, ThreePointExample) {
  // View 2 seen with focal 1200 after R = Ry(10 deg) Rx(5 deg); pixels rounded.
  rotation3_fl2_est_2view_3point solver(unit_view, unit_view);
  // For the first row, the ray (0.1, -0.05, 1) turns into about (0.2707, -0.1370, 0.9594).
  // Dividing by the depth and multiplying by 1200 gives (338.6, -171.3).
  const point_correspondence rows[3] = {{100, -50, 338.6, -171.313},
                                        {-200, 120, -25.914, 37.877},
                                        {50, 200, 273.162, 135.921}};
  std::array<rotation_model<2>, 10> out;
  ASSERT_EQ(solver.solve_sample(rows, out), 1u);
  // The tolerances allow for pixels rounded to three decimals. The factors are 1000 / 1000 and
  // 1200 / 1000, because both views are declared with scale 1000.
  EXPECT_NEAR(out[0][0], 1.0, 2e-4);
  EXPECT_NEAR(out[0][1], 1.2, 2e-4);
  const Eigen::Matrix3d truth =
      (Eigen::AngleAxisd(10 * kPi / 180, Eigen::Vector3d::UnitY()) *
       Eigen::AngleAxisd(5 * kPi / 180, Eigen::Vector3d::UnitX()))
          .toRotationMatrix();
  EXPECT_LT(angle_between(matrix_of(out[0].data() + 2), truth), 2e-4);
}

TEST(RotationSolvers, ThreePointSampleWithARepeatedRayGivesNothing) {
  rotation3_fl2_est_2view_3point solver(unit_view, unit_view);
  std::array<rotation_model<2>, 10> out;
  // Rows 0 and 1 share a ray in view 1 but not in view 2. Their angle is zero on one side and
  // nonzero on the other for any finite focal length, so no factors can reconcile them. The second
  // sample repeats a ray in view 2 instead, in rows 0 and 2.
  const point_correspondence repeated_view1[3] = {{100, -50, 338.6, -171.313},
                                                  {100, -50, -25.914, 37.877},
                                                  {50, 200, 273.162, 135.921}};
  EXPECT_EQ(solver.solve_sample(repeated_view1, out), 0u);
  const point_correspondence repeated_view2[3] = {{100, -50, 338.6, -171.313},
                                                  {-200, 120, -25.914, 37.877},
                                                  {50, 200, 338.6, -171.313}};
  EXPECT_EQ(solver.solve_sample(repeated_view2, out), 0u);
}

TEST(RotationScorers, UnitFactorsScoreAsThePlainScorer) {
  // Equal true focal lengths make factors of exactly 1 the right model for all variants.
  const TripodPair pair = tripod_with_outliers(1000, 1000);
  tripod_input t = input_for(pair, 1000, 1000, 2.0);
  const correspondence_columns columns{t.in.x1, t.in.y1, t.in.x2, t.in.y2};
  const rotation_scorer base{4.0, {1000, 1000, pair.view1.cx, pair.view1.cy},
                             {1000, 1000, pair.view2.cx, pair.view2.cy}};
  rotation_model<0> plain;
  // Index i runs row by row: 5 is row 1, column 2.
  for (int i = 0; i < 9; ++i) plain[i] = pair.R(i / 3, i % 3);
  rotation_model<1> one;
  rotation_model<2> two;
  one[0] = 1.0;
  two[0] = two[1] = 1.0;
  // The rotation goes behind the factors, at offset 1 or 2 according to their number.
  std::copy(plain.begin(), plain.end(), one.begin() + 1);
  std::copy(plain.begin(), plain.end(), two.begin() + 2);
  const std::uint64_t n = t.in.n;
  std::vector<std::uint32_t> f0(n), f1(n), f2(n), f3(n);
  const double c0 = rotation_model_scorer<focal_factors::none>{base}.score(plain, n, columns, f0);
  // Costs are compared for exact equality. Multiplying by 1.0 changes no bit, so this holds as
  // long as the variants do the same arithmetic in the same order.
  EXPECT_EQ(rotation_model_scorer<focal_factors::view2>{base}.score(one, n, columns, f1), c0);
  EXPECT_EQ(rotation_model_scorer<focal_factors::common>{base}.score(one, n, columns, f2), c0);
  EXPECT_EQ(rotation_model_scorer<focal_factors::each_view>{base}.score(two, n, columns, f3), c0);
  EXPECT_EQ(f0, f1);
  EXPECT_EQ(f0, f2);
  EXPECT_EQ(f0, f3);
  // Checking one flag vector against the truth covers all four, and rules out scorers that agree
  // on a wrong answer.
  expect_true_inliers(pair, f0);
}

}  // namespace
}  // namespace solvix
