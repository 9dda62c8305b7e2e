// Projective resection: the six-point DLT, its RANSAC search and refit, and
// the Huber refinement in normalised coordinates, on matches of known truth.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include <Eigen/Dense>

#include "solvix/math/sum_of_squares.h"
#include "solvix/reconstruction/general/projective_camera_refinement.h"
#include "solvix/reconstruction/general/projective_resection.h"
#include "tests/reconstruction3d/resection_fixture.h"

namespace vistrel::testing {
namespace {

// Block entries are row-major and the vector becomes the fourth column. solvix::projective_camera
// stores both back to back, hence the data() and data() + 9 at the callers.
Eigen::Matrix<double, 3, 4> to_matrix(const double* block, const double* vector) {
  Eigen::Matrix<double, 3, 4> P;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) P(r, c) = block[3 * r + c];
    P(r, 3) = vector[r];
  }
  return P;
}

// Distance between two cameras after scaling both to unit norm, either sign.
double camera_distance(const Eigen::Matrix<double, 3, 4>& a, const Eigen::Matrix<double, 3, 4>& b) {
  const Eigen::Matrix<double, 3, 4> an = a / a.norm(), bn = b / b.norm();
  // P and -P project alike and unit norm leaves the sign open: for b = -a the difference has norm
  // 2 but the sum has norm 0.
  return std::min((an - bn).norm(), (an + bn).norm());
}

Eigen::Matrix<double, 3, 4> truth(const ResectionScene& s) {
  double block[9], vector[3];
  s.pixel_camera(block, vector);
  return to_matrix(block, vector);
}

// Root mean square per point, not per coordinate, against s.exact. Noise and outliers in
// s.observations do not enter, and scale and sign of P cancel in the division.
double rms_against_exact(const ResectionScene& s, const Eigen::Matrix<double, 3, 4>& P) {
  double sum = 0.0;
  for (std::uint64_t i = 0; i < s.size(); ++i) {
    const Eigen::Vector3d x = P * Eigen::Vector4d(s.points[3 * i], s.points[3 * i + 1],
                                                  s.points[3 * i + 2], 1.0);
    const double du = x.x() / x.z() - s.exact[2 * i], dv = x.y() / x.z() - s.exact[2 * i + 1];
    sum += du * du + dv * dv;
  }
  return std::sqrt(sum / static_cast<double>(s.size()));
}

TEST(ProjectiveDlt, NoiseFreeMatchesGiveTheCameraUpToScale) {
  // Six is the least that fixes a camera: twelve entries less the scale leave 11 unknowns, and six
  // matches give 12 equations.
  for (std::uint64_t n : {6u, 7u, 50u}) {
    const ResectionScene s = make_resection_scene(n, 11 + n);
    solvix::projective_camera P{};
    ASSERT_TRUE(solvix::projective_resection::dlt(n, s.matches(), nullptr, P));
    EXPECT_LT(camera_distance(to_matrix(P.data(), P.data() + 9), truth(s)), 1e-9) << n;
  }
}

TEST(ProjectiveDlt, RefusesTooFewCoincidentOrNonFiniteMatches) {
  ResectionScene s = make_resection_scene(8, 3);
  solvix::projective_camera P{};
  // Marker values: the check at the end holds only if all three refusals leave P unwritten.
  P.fill(7.0);
  const std::uint32_t five[8] = {1, 1, 0, 1, 1, 0, 1, 0};
  EXPECT_FALSE(solvix::projective_resection::dlt(8, s.matches(), five, P));
  ResectionScene same = s;
  // All points collapse onto point 0 while the pixels stay distinct. The copy predates the NaN
  // below, so this refusal rests on geometry alone.
  for (std::uint64_t i = 1; i < 8; ++i)
    for (int k = 0; k < 3; ++k) same.points[3 * i + k] = same.points[k];
  EXPECT_FALSE(solvix::projective_resection::dlt(8, same.matches(), nullptr, P));
  s.observations[5] = NAN;
  EXPECT_FALSE(solvix::projective_resection::dlt(8, s.matches(), nullptr, P));
  for (double v : P) EXPECT_EQ(v, 7.0);
}

TEST(ProjectiveResectionScore, ThresholdIsInclusiveAndAPointOnThePrincipalPlaneIsAnOutlier) {
  // P = [I | 0]: a point projects to (X/Z, Y/Z).
  const solvix::projective_camera P = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // The first point projects to (3, 4) and is observed at the origin: squared error 9 + 16 = 25,
  // just the squared threshold given below.
  const double points[9] = {3.0, 4.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0};
  const double observations[6] = {0.0, 0.0, 0.0, 0.0, 1.0, 1.0};
  std::uint32_t flags[3] = {9, 9, 9};
  const solvix::projective_resection score{25.0};
  const double cost = score.residual(P, 3, {points, observations}, flags);
  EXPECT_EQ(flags[0], 1u);  // error exactly 5 at threshold 5
  EXPECT_EQ(flags[1], 1u);
  EXPECT_EQ(flags[2], 0u);  // w = 0
  // An outlier is charged the squared threshold, here 25 for the point with w = 0, so the sum
  // stays finite.
  EXPECT_DOUBLE_EQ(cost, 25.0 + 0.0 + 25.0);
}

TEST(ProjectiveResectionRansac, ExactSixPointsTakeOneTrial) {
  const ResectionScene s = make_resection_scene(6, 5);
  std::mt19937 rng(5489u);
  // Six matches allow a single subset of six, so one trial exhausts the search whatever the
  // budget.
  const auto r = solvix::projective_resection_ransac(6, s.matches(), 8.8, 1000, 0.995, rng);
  ASSERT_FALSE(r.failed);
  EXPECT_EQ(r.trials(), 1u);
  EXPECT_EQ(r.outlier_count(), 0u);
}

TEST(ProjectiveResectionRansac, SixWithOneBadFails) {
  ResectionScene s = make_resection_scene(6, 5);
  s.observations[2 * 3] += 300.0;
  std::mt19937 rng(5489u);
  const auto r = solvix::projective_resection_ransac(6, s.matches(), 8.8, 1000, 0.995, rng);
  EXPECT_TRUE(r.failed);
}

TEST(ProjectiveResectionRansac, SevenWithOneOutlierFailsAfterEveryTrialThoughACameraWasFound) {
  // The outlier is match 6, the last one. Just one of the seven subsets leaves it out, and its
  // camera has the six inliers counted below. The run still reports failure, so r.failed must be
  // tested, not the inliers kept in search.
  const ResectionScene s = make_resection_scene(7, 6, 0.0, 1);
  std::mt19937 rng(5489u);
  const auto r = solvix::projective_resection_ransac(7, s.matches(), 8.8, 1000, 0.995, rng);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.search.trials, 8u);  // the seven subsets, then the counter past them
  EXPECT_EQ(std::count(r.search.inliers.begin(), r.search.inliers.end(), 1u), 6);
}

TEST(ProjectiveResectionRansac, NoBudgetOrTooFewMatchesFail) {
  const ResectionScene s = make_resection_scene(20, 7);
  std::mt19937 rng(5489u);
  EXPECT_TRUE(solvix::projective_resection_ransac(20, s.matches(), 8.8, 0, 0.995, rng).failed);
  EXPECT_TRUE(solvix::projective_resection_ransac(5, s.matches(), 8.8, 1000, 0.995, rng).failed);
}

TEST(ProjectiveResectionRansac, OutliersAreFlaggedAndTheCameraFitsTheRest) {
  const ResectionScene s = make_resection_scene(80, 8, 0.3, 16);
  std::mt19937 rng(5489u);
  const auto r = solvix::projective_resection_ransac(80, s.matches(), 8.8, 1000, 0.995, rng);
  ASSERT_FALSE(r.failed);
  for (std::uint64_t i = 0; i < 80; ++i) EXPECT_EQ(r.inliers[i], i < 64 ? 1u : 0u) << i;
  EXPECT_LT(rms_against_exact(s, to_matrix(r.camera.data(), r.camera.data() + 9)), 0.5);
}

TEST(ProjectiveResectionRefit, ReplacesOnlyWithAsManyInliersAtAStrictlyLowerCost) {
  // Arguments are the refit's inlier count and cost, then those of the camera it would replace.
  // NaN is not below any number, so such a refit is turned down.
  EXPECT_TRUE(solvix::refit_replaces(10, 4.0, 10, 5.0));
  EXPECT_FALSE(solvix::refit_replaces(10, 5.0, 10, 5.0));  // equal cost
  EXPECT_FALSE(solvix::refit_replaces(9, 1.0, 10, 5.0));   // fewer inliers
  EXPECT_FALSE(solvix::refit_replaces(10, NAN, 10, 5.0));
}

solvix::projective_camera_problem refine(const ResectionScene& s, const double* block,
                                         const double* vector, double sigma,
                                         std::uint64_t iterations = 20) {
  return solvix::refine_projective_camera(s.size(), s.matches(), nullptr, s.intrinsics(), block,
                                          vector, sigma * sigma, iterations, [] {}, 3);
}

TEST(ProjectiveRefinement, HuberSquareAtTwiceSigmaIsThreeSigmaSquared) {
  // One match 2 sigma off along u under P' = [I | (0, 0, 1)].
  const double sigma = 3.0;
  solvix::projective_camera_problem p;
  p.intrinsics = {100.0, 0.0, 0.0, 1.0};
  p.squared_sigma = sigma * sigma;
  p.data = {2.0 * sigma, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // u, v, X, Y, Z, residuals
  // Nine block entries, then two angles standing for the unit vector (0, 0, 1): 11 unknowns, as
  // the vector's length fixes the scale.
  const double x[11] = {1, 0, 0, 0, 1, 0, 0, 0, 1, std::numbers::pi / 2, 0.0};
  double f[2];
  p.compute_cost(x, f);
  // The point (0, 0, 1) gets depth 2 and projects to u = 0, so the error is 6 with sigma 3. Beyond
  // sigma the squared pair is 2 * sigma * |e| - sigma^2 = 36 - 9 = 27, not 36.
  EXPECT_NEAR(f[0] * f[0] + f[1] * f[1], 3.0 * sigma * sigma, 1e-9);
  p.data[0] = sigma;  // at sigma the pair is the error itself
  p.compute_cost(x, f);
  EXPECT_NEAR(f[0], -sigma, 1e-12);
}

TEST(ProjectiveRefinement, StartVectorOnTheDepthAxisStartsAtTheRightPole) {
  // World = camera frame, so t' is along the optical axis.
  ResectionScene s = make_resection_scene(12, 9);
  s.camera.R.setIdentity();
  s.camera.C = Eigen::Vector3d(0.0, 0.0, -2.0);
  // The pose changed after the scene was made, so the observations are projected anew; s.exact
  // still belongs to the old pose.
  for (std::uint64_t i = 0; i < s.size(); ++i) {
    const Eigen::Vector2d p =
        s.camera.project({s.points[3 * i], s.points[3 * i + 1], s.points[3 * i + 2]});
    s.observations[2 * i] = p.x();
    s.observations[2 * i + 1] = p.y();
  }
  // Scaling the vector to unit length divides by 6, so the block becomes 3 / 6 = 0.5. The length
  // is positive, so the start with sign -1 keeps its sign and belongs to the opposite pole.
  for (const double sign : {1.0, -1.0}) {
    const double block[9] = {3 * sign, 0, 0, 0, 3 * sign, 0, 0, 0, 3 * sign};
    const double vector[3] = {0.0, 0.0, 6.0 * sign};  // 3 [I | (0, 0, 2)]
    const auto r = refine(s, block, vector, 11.0);
    ASSERT_FALSE(r.failed);
    EXPECT_NEAR(r.vector[0], 0.0, 1e-15);
    EXPECT_NEAR(r.vector[1], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(r.vector[2], sign);
    EXPECT_NEAR(r.block[0], 0.5 * sign, 1e-12);
  }
}

TEST(ProjectiveRefinement, ZeroOrNonFiniteStartFailsWithTheCameraAsGiven) {
  const ResectionScene s = make_resection_scene(12, 10);
  const double block[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double zero[3] = {0.0, 0.0, 0.0}, bad[3] = {NAN, 0.0, 1.0};
  // Neither vector can be scaled to unit length, so the start is refused before the first
  // evaluation and nfev stays 0.
  for (const double* vector : {zero, bad}) {
    const auto r = refine(s, block, vector, 11.0);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.block[0], 1.0);
    EXPECT_EQ(r.optimizer.nfev, 0u);
  }
}

TEST(ProjectiveRefinement, NoisyMatchesEndAtNoiseLevel) {
  const double noise = 0.5;
  const ResectionScene s = make_resection_scene(150, 12, noise);
  std::mt19937 rng(5489u);
  const auto r = solvix::projective_resection_ransac(150, s.matches(), 8.8, 1000, 0.995, rng);
  ASSERT_FALSE(r.failed);
  double block[9], vector[3];
  // The search returns a camera in pixels and the refinement wants the intrinsics taken out; K()
  // below puts them back.
  solvix::normalise_projective_camera(s.intrinsics(), r.camera.data(), r.camera.data() + 9, block,
                                      vector);
  const auto refined = refine(s, block, vector, 11.0);
  ASSERT_FALSE(refined.failed);
  // For 150 matches data holds 5 * 150 = 750 inputs, then 300 residuals. Errors this far below
  // sigma 11 are left as plain pixel errors by the Huber weighting.
  const double final_rms = std::sqrt(solvix::sum_of_squares(refined.data.data() + 750,
                                                            refined.data.data() + 1050) /
                                     300.0);
  // Fitting 11 unknowns to 300 residuals lowers the rms a little, to about 0.5 * sqrt(289 / 300) =
  // 0.49; the bounds are 0.4 and 0.55.
  EXPECT_GT(final_rms, 0.8 * noise);
  EXPECT_LT(final_rms, 1.1 * noise);
  // Back in pixels the camera is far closer to the truth than the noise
  // (about sqrt(11 / 150) of it, per point).
  const Eigen::Matrix<double, 3, 4> P = s.camera.K() * to_matrix(refined.block.data(),
                                                                 refined.vector.data());
  EXPECT_LT(rms_against_exact(s, P), 0.4 * noise);
}

}  // namespace
}  // namespace vistrel::testing
