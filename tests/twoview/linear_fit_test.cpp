/*
 * Checks the linear fit of a fundamental matrix, the point normalisation and the canonical camera
 * pair derived from such a matrix. A recipe yields a synthetic pair with truth flags, and
 * flagged_views turns the flags into one masked iterator per view plus a count, which the
 * normalisation and the fit take together. The fit reports through its status, and its matrix is
 * compared by direction because F has no fixed scale. The canonical tests allocate the nested
 * epipole solver before solving, then rebuild the expected result with Eigen.
 */
#include "solvix/twoview/f_matrix_decompose_canonical.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "solvix/twoview/fundamental_matrix_est_linear.h"
#include "tests/twoview/estimator_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace solvix {
namespace {

using test::pair_arrays;
using vistrel::support::CalibratedPairRecipe;

// Iterators over the flagged points of both views.
struct flagged_views {
  masked_iterator view1, view2;
  std::uint64_t count = 0;

  // The iterators are built from raw pointers into p and flags, so both must outlive this object
  // and keep their size. Passing a temporary flag vector would leave the iterators dangling.
  flagged_views(const pair_arrays& p, const std::vector<std::uint32_t>& flags) {
    const std::uint32_t* f = flags.data();
    view1 = masked_iterator(p.view1.data(), p.view1.data() + p.view1.size(), f, f + flags.size());
    view2 = masked_iterator(p.view2.data(), p.view2.data() + p.view2.size(), f, f + flags.size());
    // Counts non-zero flags rather than summing them, so flags {1, 0, 7} give 2.
    for (const auto v : flags) count += v != 0;
  }
};

CalibratedPairRecipe recipe_of(int points, double outliers = 0.0, double noise = 0.0) {
  CalibratedPairRecipe pair_recipe;
  pair_recipe.points = points;
  pair_recipe.outlier_fraction = outliers;
  pair_recipe.noise_sigma = noise;
  return pair_recipe;
}

TEST(HartleyNormalization, GivesMeanZeroAndMeanDistanceRootTwo) {
  const pair_arrays p(recipe_of(40, 0.25));
  const flagged_views views(p, p.truth);
  double mx = 0, my = 0, s = 0;
  hartley_normalization(views.count, views.view2, p.k2.aspect, mx, my, s);
  double sum_u = 0, sum_v = 0, sum_d = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Outliers took no part in the normalisation, so including them here would shift the mean away
    // from zero.
    if (!p.truth[i]) continue;
    // The vertical coordinate is divided by the aspect as well as the scale, which puts both axes
    // in the same unit before distances are measured.
    const double u = (p.pair.x2[i].x() - mx) / s, v = (p.pair.x2[i].y() - my) / (p.k2.aspect * s);
    sum_u += u, sum_v += v, sum_d += std::hypot(u, v);
  }
  const double n = static_cast<double>(views.count);
  EXPECT_NEAR(sum_u / n, 0.0, 1e-12);
  EXPECT_NEAR(sum_v / n, 0.0, 1e-12);
  EXPECT_NEAR(sum_d / n, std::sqrt(2.0), 1e-12);

  // With a count of zero there is no mean to form; the outputs must keep the values they held on
  // entry.
  double untouched[3] = {1, 2, 3};
  hartley_normalization(0, views.view1, 1.0, untouched[0], untouched[1], untouched[2]);
  EXPECT_EQ(untouched[0], 1.0);
  EXPECT_EQ(untouched[2], 3.0);
}

TEST(LinearFit, EightExactInliersAmongOutliersGiveTheTrueF) {
  const pair_arrays p(recipe_of(20, 0.6));  // 12 outliers, 8 inliers
  const flagged_views views(p, p.truth);
  // Eight is the smallest count the linear fit accepts, since nine entries up to scale leave eight
  // unknowns. The check makes sure the recipe really reaches that limit.
  ASSERT_EQ(views.count, 8u);
  fundamental_matrix_est_linear fit;
  fit.solve(views.count, views.view1, views.view2, p.k1.aspect, p.k2.aspect);
  ASSERT_EQ(fit.status, 0);
  EXPECT_LT(test::direction_distance(test::as_matrix(fit.f), p.pair.F), 1e-8);
  EXPECT_TRUE(fit.buffer.empty());
}

TEST(LinearFit, NoisyInliersGiveACloseF) {
  const pair_arrays p(recipe_of(200, 0.3, 0.5));
  const flagged_views views(p, p.truth);
  fundamental_matrix_est_linear fit;
  fit.solve(views.count, views.view1, views.view2, p.k1.aspect, p.k2.aspect);
  ASSERT_EQ(fit.status, 0);
  double sum = 0.0;
  const Eigen::Matrix3d f = test::as_matrix(fit.f);
  // Measures at the noise-free projections of the true points, so the mean tells how well F
  // predicts the geometry, not how closely it follows the noisy input.
  for (const auto& x : p.pair.points)
    sum += vistrel::support::sampson_distance(f, p.pair.view1.project(x), p.pair.view2.project(x));
  EXPECT_LT(sum / static_cast<double>(p.pair.points.size()), 0.3);
}

TEST(LinearFit, TooFewOrCoincidentInliersGiveStatusOne) {
  pair_arrays p(recipe_of(12));
  std::vector<std::uint32_t> seven(12, 0);
  std::fill(seven.begin(), seven.begin() + 7, 1u);
  fundamental_matrix_est_linear fit;
  // The value 4 marks the matrix as unwritten: a failed fit has to leave f alone.
  fit.f.fill(4.0);
  const flagged_views few(p, seven);
  fit.solve(few.count, few.view1, few.view2, 1.0, 1.0);
  EXPECT_EQ(fit.status, 1);
  EXPECT_EQ(fit.f[0], 4.0);

  // Every first-view point at one pixel: no scale to normalise by.
  for (std::size_t i = 0; i < p.size(); ++i) p.view1[2 * i] = 10.0, p.view1[2 * i + 1] = 20.0;
  const flagged_views all(p, p.truth);
  fit.solve(all.count, all.view1, all.view2, 1.0, 1.0);
  EXPECT_EQ(fit.status, 1);
  EXPECT_EQ(fit.f[0], 4.0);
}

Eigen::Matrix3d calibration(const upper_calibration& k) {
  Eigen::Matrix3d m;
  m << k.k00, k.k01, k.k02, 0, k.k11, k.k12, 0, 0, 1;
  return m;
}

TEST(CanonicalPair, OfARankTwoFHasThatFundamentalMatrix) {
  const pair_arrays p(recipe_of(8));
  const auto f = test::row_major_of(p.pair.F);
  f_matrix_decompose_canonical d;
  d.epipoles.allocate();
  ASSERT_EQ(d.epipoles.error, 0);
  // Empty calibrations stand for the identity here, which is why the first camera is expected to
  // be exactly (I | 0).
  d.solve(f.data(), {}, {});
  ASSERT_EQ(d.failed, 0);
  EXPECT_EQ(test::as_matrix(test::to_matrix3(d.m1)), Eigen::Matrix3d::Identity());
  EXPECT_EQ(Eigen::Vector3d(d.t1), Eigen::Vector3d::Zero());
  const Eigen::Vector3d e(d.epipoles.left_epipole);
  EXPECT_LT((p.pair.F.transpose() * e).norm(), 1e-12);
  double g[9];
  // Closes the loop: the matrix computed back from the two cameras must have the direction of the
  // F they came from.
  fundamental_from_cameras(d.m1, d.t1, d.m2, d.t2, g);
  EXPECT_LT(test::direction_distance(test::as_matrix(test::to_matrix3(g)), p.pair.F), 1e-10);
}

TEST(CanonicalPair, CalibrationsEnterAsK2ExK2tFK1) {
  CalibratedPairRecipe pair_recipe = recipe_of(20, 0.0, 0.8);  // noisy: F of full rank
  const pair_arrays p(pair_recipe);
  const flagged_views views(p, p.truth);
  fundamental_matrix_est_linear fit;
  fit.solve(views.count, views.view1, views.view2, 1.0, 1.0);
  ASSERT_EQ(fit.status, 0);
  const upper_calibration c1{800, 760, 320, 240, 0.5}, c2{1000, 900, 300, 250, -1.0};
  f_matrix_decompose_canonical d;
  d.epipoles.allocate();
  d.solve(fit.f.data(), c1, c2);
  ASSERT_EQ(d.failed, 0);
  const Eigen::Matrix3d k1 = calibration(c1), k2 = calibration(c2);
  // With calibrations the decomposition works on K2ᵀ F K1, so the epipole is sought in normalised
  // coordinates and K2 is applied again to the second camera.
  const Eigen::Matrix3d g = k2.transpose() * test::as_matrix(fit.f) * k1;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(g, Eigen::ComputeFullU);
  const Eigen::Vector3d e(d.epipoles.left_epipole);
  // Eigen sorts singular values in decreasing order, so column 2 belongs to the smallest. The
  // absolute value is needed because a singular vector's sign is arbitrary.
  EXPECT_NEAR(std::abs(e.dot(svd.matrixU().col(2))), 1.0, 1e-12);  // smallest singular value
  // Uses the solver's own epipole rather than the SVD column, so that its sign agrees with the one
  // inside m2 and t2.
  const Eigen::Matrix3d m2 = k2 * test::cross_matrix(e) * g;
  EXPECT_LT((test::as_matrix(test::to_matrix3(d.m2)) - m2).norm(), 1e-9 * m2.norm());
  EXPECT_LT((Eigen::Vector3d(d.t2) - k2 * e).norm(), 1e-9);
  EXPECT_EQ(test::as_matrix(test::to_matrix3(d.m1)), k1);
}

}  // namespace
}  // namespace solvix
