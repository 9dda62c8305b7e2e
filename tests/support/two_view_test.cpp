/*
 * Checks that the generated pairs obey the geometry they report. Noise-free pairs are held to
 * tight numerical tolerances against their own matrices, while noisy ones are split by the outlier
 * flags and tested against separate bounds for inliers and outliers. The remaining tests cover
 * repeatability for a seed, the two kinds of exception for unusable recipes, and the order of grid
 * points. Seeds are fixed, so the statistical bounds do not vary from run to run.
 */
#include "tests/support/two_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace vistrel::support {
namespace {

// Gives 0.3 * 200 = 60 outliers at least 5 * 2 = 10 pixels off, far above noise of 0.5, so inliers
// and outliers cannot be confused.
CalibratedPairRecipe noisy_calibrated(bool planar = false) {
  CalibratedPairRecipe pair_recipe;
  pair_recipe.points = 200;
  pair_recipe.noise_sigma = 0.5;
  pair_recipe.outlier_fraction = 0.3;
  pair_recipe.outlier_threshold_px = 2.0;
  pair_recipe.planar = planar;
  return pair_recipe;
}

TEST(CalibratedPair, GeometryIsTheTruth) {
  const CalibratedPair pair = make_calibrated_pair();
  // Exact equality is fair because the builder never assigns a pose to the first view.
  EXPECT_EQ(pair.view1.R, Eigen::Matrix3d::Identity());
  EXPECT_EQ(pair.view1.C, Eigen::Vector3d::Zero());
  EXPECT_NEAR(pair.t.norm(), 1.0, 1e-15);
  EXPECT_LT((pair.view2.t() - pair.t).norm(), 1e-14);
  EXPECT_NEAR(pair.R.determinant(), 1.0, 1e-12);
  EXPECT_NEAR(rotation_angle_between(pair.R, Eigen::Matrix3d::Identity()) * 180 / std::numbers::pi, 15.0, 1e-9);
  EXPECT_NE(pair.K2(1, 1), pair.K2(0, 0));  // non-square pixels in the second view
  EXPECT_EQ(pair.K2(1, 1), 1000.0 * 0.9);

  const Eigen::Matrix3d E = skew(pair.t) * pair.R;
  EXPECT_LT((pair.E - E / E.norm()).norm(), 1e-14);
  const Eigen::Matrix3d F = pair.K2.inverse().transpose() * E * pair.K1.inverse();
  EXPECT_LT((pair.F - F / F.norm()).norm(), 1e-12);
  // skew(t) is singular, so F must have rank two whatever the calibration.
  EXPECT_NEAR(pair.F.determinant(), 0.0, 1e-12);

  ASSERT_EQ(pair.points.size(), 100u);
  for (std::size_t i = 0; i < pair.points.size(); ++i) {
    const Eigen::Vector3d& X = pair.points[i];
    // Scaling a ray to its depth can round to just under depth_min, hence the small allowance.
    ASSERT_GE(X.z(), pair.pair_recipe.depth_min - 1e-12);
    ASSERT_LE(X.z(), pair.pair_recipe.depth_max);
    ASSERT_GT(pair.view2.to_camera(X).z(), 0.0);
    ASSERT_LT((pair.x1[i] - pair.view1.project(X)).norm(), 1e-9);  // noise-free by default
    ASSERT_LT((pair.x2[i] - pair.view2.project(X)).norm(), 1e-9);
    // Normalised coordinates meet E, pixels meet F.
    const Eigen::Vector3d q1 = pair.K1.inverse() * pair.x1[i].homogeneous();
    // K^-1 takes pixels to normalised coordinates, where E applies without the calibration.
    const Eigen::Vector3d q2 = pair.K2.inverse() * pair.x2[i].homogeneous();
    ASSERT_LT(std::abs(q2.dot(pair.E * q1)), 1e-12);
    ASSERT_LT(sampson_distance(pair.F, pair.x1[i], pair.x2[i]), 1e-8);
    ASSERT_TRUE(pair.x2[i].x() >= 0 && pair.x2[i].x() < 1920 && pair.x2[i].y() >= 0 && pair.x2[i].y() < 1080);
  }
  EXPECT_TRUE(pair.outlier_indices.empty());
}

TEST(CalibratedPair, NoiseAndOutliersAreWhereTheTruthSays) {
  const CalibratedPairRecipe pair_recipe = noisy_calibrated();
  const CalibratedPair pair = make_calibrated_pair(pair_recipe);
  ASSERT_EQ(pair.outlier_indices.size(), 60u);
  EXPECT_TRUE(std::is_sorted(pair.outlier_indices.begin(), pair.outlier_indices.end()));
  std::size_t flagged = 0;
  double sum2 = 0;
  int clean = 0;
  for (std::size_t i = 0; i < pair.points.size(); ++i) {
    flagged += pair.outlier[i];
    const double d = sampson_distance(pair.F, pair.x1[i], pair.x2[i]);
    if (pair.outlier[i]) {
      ASSERT_TRUE(std::binary_search(pair.outlier_indices.begin(), pair.outlier_indices.end(), static_cast<int>(i)));
      ASSERT_GE(d, kOutlierThresholds * pair_recipe.outlier_threshold_px);
      // Outliers are placed by Sampson distance, which never exceeds the epipolar distance, so
      // this bound follows from the one above.
      ASSERT_GE(epipolar_distance(pair.F, pair.x1[i], pair.x2[i]), kOutlierThresholds * pair_recipe.outlier_threshold_px);
    } else {
      // Five sigma is 2.5 pixels here, well short of the 10 at which outliers begin.
      ASSERT_LT(d, 5.0 * pair_recipe.noise_sigma);
      sum2 += (pair.x1[i] - pair.view1.project(pair.points[i])).squaredNorm();
      sum2 += (pair.x2[i] - pair.view2.project(pair.points[i])).squaredNorm();
      ++clean;
    }
  }
  EXPECT_EQ(flagged, 60u);
  // An inlier pair contributes four noisy coordinates. With 140 inliers that makes 560 samples,
  // whose estimate of sigma has a standard error of about 3 percent, so 10 percent leaves room.
  EXPECT_NEAR(std::sqrt(sum2 / (4.0 * clean)), pair_recipe.noise_sigma, 0.1 * pair_recipe.noise_sigma);
}

TEST(CalibratedPair, PlanarPointsMeetTheirHomography) {
  CalibratedPairRecipe pair_recipe;
  pair_recipe.planar = true;
  const CalibratedPair pair = make_calibrated_pair(pair_recipe);
  EXPECT_NEAR(pair.plane_normal.norm(), 1.0, 1e-12);
  for (std::size_t i = 0; i < pair.points.size(); ++i) {
    ASSERT_NEAR(pair.plane_normal.dot(pair.points[i]), pair.plane_distance, 1e-9);
    // Holds for the observed pixels themselves because this recipe has no noise and no outliers.
    ASSERT_LT((transfer(pair.H, pair.x1[i]) - pair.x2[i]).norm(), 1e-8);
  }
  const CalibratedPair noisy = make_calibrated_pair(noisy_calibrated(true));
  // Outliers of a planar scene are still placed by distance to F, not to H; the bound is 5
  // thresholds of 2 pixels.
  for (const int i : noisy.outlier_indices)
    ASSERT_GE(sampson_distance(noisy.F, noisy.x1[static_cast<std::size_t>(i)], noisy.x2[static_cast<std::size_t>(i)]), 10.0);
}

TEST(TripodPair, SharedCentreAndTwoFocals) {
  const TripodPair pair = make_tripod_pair();
  EXPECT_EQ(pair.view1.C, pair.view2.C);
  EXPECT_EQ(pair.K1(0, 0), 1000.0);
  EXPECT_EQ(pair.K2(0, 0), 1200.0);
  EXPECT_LT((pair.H - pair.K2 * pair.R * pair.K1.inverse()).norm(), 1e-12);
  for (std::size_t i = 0; i < pair.rays.size(); ++i) {
    ASSERT_NEAR(pair.rays[i].norm(), 1.0, 1e-12);
    ASSERT_LT((transfer(pair.H, pair.x1[i]) - pair.x2[i]).norm(), 1e-8);
    // Going back from the second pixel must return the ray in the frame of the first view, so this
    // covers the rotation as well as the calibration.
    ASSERT_LT((pair.view2.ray(pair.x2[i]) - pair.rays[i]).norm(), 1e-9);
  }
}

TEST(TripodPair, OutliersAreFarFromTheTransferBothWays) {
  TripodPairRecipe pair_recipe;
  pair_recipe.points = 150;
  pair_recipe.noise_sigma = 0.5;
  pair_recipe.outlier_fraction = 0.3;
  pair_recipe.outlier_threshold_px = 3.0;
  const TripodPair pair = make_tripod_pair(pair_recipe);
  // 0.3 * 150 = 45.
  ASSERT_EQ(pair.outlier_indices.size(), 45u);
  const Eigen::Matrix3d Hinv = pair.H.inverse();
  for (std::size_t i = 0; i < pair.rays.size(); ++i) {
    const double forward = (transfer(pair.H, pair.x1[i]) - pair.x2[i]).norm();
    const double back = (transfer(Hinv, pair.x2[i]) - pair.x1[i]).norm();
    if (pair.outlier[i]) {
      // Taking the smaller distance requires both directions to reach 5 * 3 = 15 pixels.
      ASSERT_GE(std::min(forward, back), 15.0);
    } else {
      // The residual combines the noise of x2 with that of x1, magnified by about 1200 / 1000 =
      // 1.2. Six sigma of the two together is 6 * 0.5 * 1.2 * 1.414, about 5.1 pixels.
      ASSERT_LT(forward, 6.0 * pair_recipe.noise_sigma * 1.2 * std::sqrt(2.0));
    }
  }
}

TEST(TwoView, SameSeedSamePair) {
  const CalibratedPair a = make_calibrated_pair(noisy_calibrated());
  const CalibratedPair b = make_calibrated_pair(noisy_calibrated());
  // Compared exactly, since the same seed must repeat the same arithmetic and not merely come
  // close.
  EXPECT_EQ(a.x1, b.x1);
  EXPECT_EQ(a.x2, b.x2);
  EXPECT_EQ(a.outlier_indices, b.outlier_indices);
  CalibratedPairRecipe other = noisy_calibrated();
  other.seed = 1;
  EXPECT_NE(make_calibrated_pair(other).x1, a.x1);
  TripodPairRecipe t;
  t.noise_sigma = 0.5;
  EXPECT_EQ(make_tripod_pair(t).x2, make_tripod_pair(t).x2);
}

TEST(TwoView, BadRecipesAreRefused) {
  CalibratedPairRecipe c;
  c.outlier_fraction = -0.1;
  EXPECT_THROW(make_calibrated_pair(c), std::invalid_argument);
  // Back to the defaults, so that the next exception can come only from the depth.
  c = {};
  c.depth_min = 0;
  EXPECT_THROW(make_calibrated_pair(c), std::invalid_argument);
  TripodPairRecipe t;
  t.outlier_threshold_px = 0;
  EXPECT_THROW(make_tripod_pair(t), std::invalid_argument);
  // An outlier cannot be 5 thresholds off when the threshold is the whole image.
  t = {};
  t.outlier_fraction = 0.1;
  t.outlier_threshold_px = 1000;
  // The individual values pass the recipe check, so the failure comes later, as a runtime_error:
  // 5000 pixels are asked for, but the diagonal of a 1920 x 1080 image is about 2203.
  EXPECT_THROW(make_tripod_pair(t), std::runtime_error);
}

TEST(TwoView, GridPointsAreRowByRow) {
  const auto grid = grid_points(3, 2, 0.5, {1, 2, 3});
  ASSERT_EQ(grid.size(), 6u);
  EXPECT_EQ(grid[0], Eigen::Vector3d(1, 2, 3));
  // Index 2 ends the first row at x = 1 + 2 * 0.5; index 3 returns to x = 1 with y one spacing
  // further.
  EXPECT_EQ(grid[2], Eigen::Vector3d(2, 2, 3));
  EXPECT_EQ(grid[3], Eigen::Vector3d(1, 2.5, 3));
  // One zero count is enough to empty the grid.
  EXPECT_TRUE(grid_points(0, 5, 1.0).empty());
}

}  // namespace
}  // namespace vistrel::support
