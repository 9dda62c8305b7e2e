// Calibrated resection: the three-point pose, its RANSAC search and the
// six-parameter refinement, on matches of known truth.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include <Eigen/Dense>

#include "solvix/math/rodrigues.h"
#include "solvix/reconstruction/general/calibrated_resection.h"
#include "solvix/reconstruction/general/camera_resection_euclidean.h"
#include "tests/reconstruction3d/resection_fixture.h"
#include "tests/support/jacobian_check.h"

namespace vistrel::testing {
namespace {

// Copies a row-major 3x3 array element by element, because Eigen stores a Matrix3d by columns and
// mapping the array directly would transpose it.
Eigen::Matrix3d to_eigen(const double* r) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[3 * i + j];
  return m;
}

// Largest difference between a pose and the scene's camera, rotation
// entries and translation relative to the camera's distance from the origin.
double pose_error(const ResectionScene& s, const double* R, const double* t) {
  double Rt[9], tt[3];
  s.pose(Rt, tt);
  double e = 0.0;
  for (int k = 0; k < 9; ++k) e = std::max(e, std::fabs(R[k] - Rt[k]));
  // The length of t equals the camera's distance from the origin, since a rotation keeps lengths.
  // The floor of 1 keeps a camera near the origin from inflating the relative error.
  const double scale = std::max(1.0, Eigen::Vector3d(tt[0], tt[1], tt[2]).norm());
  for (int k = 0; k < 3; ++k) e = std::max(e, std::fabs(t[k] - tt[k]) / scale);
  return e;
}

// Builds the minimal sample from matches first to first + 2, so the scene must hold at least first
// + 3 matches.
std::vector<solvix::resection_row> rows_of(const ResectionScene& s, std::uint64_t first = 0) {
  std::vector<solvix::resection_row> rows;
  for (std::uint64_t i = first; i < first + 3; ++i)
    rows.push_back(solvix::resection_row_builder{}(s.matches(), i));
  return rows;
}

TEST(ThreePointPose, TruePoseIsAmongTheHypothesesOverManyConfigurations) {
  double worst = 0.0;
  int misses = 0;
  for (std::uint64_t seed = 0; seed < 1000; ++seed) {
    const ResectionScene s = make_resection_scene(3, 1000 + seed);
    // The three-point problem has up to four solutions, which is why the array holds four poses
    // and only the first count of them may be read.
    const solvix::pose_est_3point solver{s.intrinsics()};
    std::array<solvix::pose_hypothesis, 4> poses;
    const std::size_t count = solver.solve(rows_of(s), poses);
    // Starting from infinity makes a scene without a hypothesis count as a miss.
    double best = INFINITY;
    for (std::size_t h = 0; h < count; ++h) {
      double R[9];
      // A hypothesis is six numbers: the rotation vector first, then the translation from index 3.
      solvix::rodrigues(poses[h].data(), R);
      best = std::min(best, pose_error(s, R, poses[h].data() + 3));
    }
    if (!(best < 1e-9)) ++misses;
    worst = std::max(worst, best);
  }
  EXPECT_EQ(misses, 0) << "worst " << worst;
}

TEST(ThreePointPose, DegenerateSamplesGiveNoHypothesis) {
  const ResectionScene s = make_resection_scene(3, 77);
  const solvix::pose_est_3point solver{s.intrinsics()};
  std::array<solvix::pose_hypothesis, 4> poses;
  const std::vector<solvix::resection_row> good = rows_of(s);

  std::vector<solvix::resection_row> coincident = good;
  // Two equal rows leave only two distinct matches, which cannot fix a pose.
  coincident[1] = coincident[0];  // same point, same pixel
  EXPECT_EQ(solver.solve(coincident, poses), 0u);

  std::vector<solvix::resection_row> collinear = good;
  // The third world point moves to the midpoint of the other two while its pixel stays. The
  // coplanar case below does the reverse, so points and bearings are tested separately.
  collinear[2].X = 0.5 * (good[0].X + good[1].X);
  collinear[2].Y = 0.5 * (good[0].Y + good[1].Y);
  collinear[2].Z = 0.5 * (good[0].Z + good[1].Z);
  EXPECT_EQ(solver.solve(collinear, poses), 0u);

  // Three bearings in one plane through the centre: pixels on one line.
  std::vector<solvix::resection_row> coplanar = good;
  coplanar[2].u = 0.5 * (good[0].u + good[1].u);
  coplanar[2].v = 0.5 * (good[0].v + good[1].v);
  EXPECT_EQ(solver.solve(coplanar, poses), 0u);

  std::vector<solvix::resection_row> infinite = good;
  // One infinite coordinate must lead to an empty result and not to poses filled with NaN.
  infinite[0].X = INFINITY;
  EXPECT_EQ(solver.solve(infinite, poses), 0u);
}

TEST(CalibratedResectionRansac, FiveExactMatchesTakeOneTrial) {
  const ResectionScene s = make_resection_scene(5, 21);
  std::mt19937 rng(5489u);
  const auto r = solvix::calibrated_resection_ransac(5, s.matches(), s.intrinsics(), 8.8, 1000,
                                                     0.995, rng);
  ASSERT_FALSE(r.failed);
  // All five matches agree with the first pose found, so the number of trials required falls to
  // its minimum and the search ends.
  EXPECT_EQ(r.trials, 1u);
  EXPECT_EQ(r.outlier_count(), 0u);
  EXPECT_LT(pose_error(s, r.rotation.data(), r.translation.data()), 1e-9);
}

TEST(CalibratedResectionRansac, OneOutlierInFiveSucceedsAtTheEighthTrial) {
  const ResectionScene s = make_resection_scene(5, 22, 0.0, 1);
  std::mt19937 rng(5489u);
  const auto r = solvix::calibrated_resection_ransac(5, s.matches(), s.intrinsics(), 8.8, 1000,
                                                     0.995, rng);
  ASSERT_FALSE(r.failed);
  // At an inlier ratio of 4/5 and samples of three, the usual bound ln(1 - 0.995) / ln(1 - 0.8^3)
  // is 7.39, which rounds up to 8.
  EXPECT_EQ(r.trials, 8u);
  EXPECT_EQ(r.outlier_count(), 1u);
  // The scene puts its outliers at the end, so the bad match is the last of the five.
  EXPECT_EQ(r.inliers[4], 0u);
}

TEST(CalibratedResectionRansac, FourMatchesOrFewerFailWithoutATrial) {
  const ResectionScene s = make_resection_scene(4, 23);
  std::mt19937 rng(5489u);
  for (std::uint64_t n : {3u, 4u}) {
    const auto r = solvix::calibrated_resection_ransac(n, s.matches(), s.intrinsics(), 8.8, 1000,
                                                       0.995, rng);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.trials, 0u);
  }
  // The next draw equals the first draw of a fresh engine with the same seed, which proves that
  // the refusal comes before any random number is used.
  EXPECT_EQ(rng(), std::mt19937(5489u)());
}

TEST(CalibratedResectionRansac, ManyOutliersAreFlagged) {
  const ResectionScene s = make_resection_scene(100, 24, 0.3, 25);
  std::mt19937 rng(5489u);
  const auto r = solvix::calibrated_resection_ransac(100, s.matches(), s.intrinsics(), 8.8, 1000,
                                                     0.995, rng);
  ASSERT_FALSE(r.failed);
  for (std::uint64_t i = 0; i < 100; ++i) EXPECT_EQ(r.inliers[i], i < 75 ? 1u : 0u) << i;
  // The bound is far looser than the 1e-9 used for exact matches, because these observations carry
  // noise of 0.3.
  EXPECT_LT(pose_error(s, r.rotation.data(), r.translation.data()), 1e-2);
}

TEST(CalibratedResectionScore, ThresholdIsInclusiveAndANonFiniteErrorIsAnOutlier) {
  // Focal length 1 and a principal point at the origin make the pixel equal to X/Z and Y/Z, so the
  // errors below can be worked out by hand.
  const solvix::camera_intrinsics k{1.0, 0.0, 0.0, 1.0};
  const solvix::calibrated_resection score{k, 25.0};
  // With the zero pose the first point projects to (3, 4), a squared error of 9 + 16 = 25. The
  // second has depth 0 and no finite projection. The third lands exactly on its observation.
  const double points[9] = {3.0, 4.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  const double observations[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  std::uint32_t flags[3];
  const double cost = score.residual({0, 0, 0, 0, 0, 0}, 3, {points, observations}, flags);
  EXPECT_EQ(flags[0], 1u);  // exactly at the threshold
  EXPECT_EQ(flags[1], 0u);  // Zc = 0
  EXPECT_EQ(flags[2], 1u);
  // An outlier is charged the threshold instead of its own error: 25 for the first point, 25 for
  // the second, 0 for the third. Adding the raw error would make the sum non-finite.
  EXPECT_DOUBLE_EQ(cost, 50.0);
}

// Runs the refinement over all matches of the scene and returns the whole problem object, so a
// test can read the result or call its cost, Jacobian and update functions directly.
solvix::resection_problem refine(const ResectionScene& s, const double* R0, const double* t0,
                                 std::uint64_t iterations) {
  return solvix::camera_resection_euclidean(s.size(), s.matches(), nullptr, s.intrinsics(), R0,
                                            t0, iterations, 3, [] {});
}

TEST(CalibratedRefinement, AnalyticJacobianMatchesCentralDifferencesThroughTheLeftUpdate) {
  const ResectionScene s = make_resection_scene(10, 31);
  // This run from the identity serves only to set up the problem. Its result is ignored, and the
  // Jacobian is evaluated at a point chosen below.
  solvix::resection_problem p = refine(s, std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}.data(),
                                       std::array<double, 3>{0, 0, 0}.data(), 1);
  double R[9], t[3];
  s.pose(R, t);
  double x[6];
  solvix::inverse_rodrigues(R, x);
  x[0] += 0.01;  // away from the optimum
  for (int k = 0; k < 3; ++k) x[3 + k] = t[k] + 0.02 * (k + 1);
  // Each match contributes two residuals, one for u and one for v, so the Jacobian is a row-major
  // table of 2n rows and 6 columns.
  const std::size_t m = 2 * s.size();
  std::vector<double> J(m * 6);
  p.compute_jacobian(x, nullptr, {J.data(), 6});
  // The differences step through update_unknown and not by adding to x. The rotation update
  // multiplies from the left, so plain addition to the rotation vector would measure a different
  // derivative.
  const vistrel::support::central_differences differences(
      m, [&](const double* at, double* f) { p.compute_cost(at, f); },
      [&](const double* at, const double* dx, double* out) { p.update_unknown(at, dx, out); });
  differences.expect_matches(J.data(), 6, std::vector<double>(x, x + 6), {1e-6, false}, 1e-5,
                             "pose");
}

TEST(CalibratedRefinement, ExactStartStopsAtOnceAndOneIterationCountsAsSuccess) {
  ResectionScene s = make_resection_scene(12, 32);
  double R[9], t[3];
  s.pose(R, t);
  // Observations the start reproduces to the last bit: every residual 0.
  solvix::resection_problem p = refine(s, R, t, 1);
  double x[6];
  solvix::inverse_rodrigues(R, x);
  std::copy(t, t + 3, x + 3);
  std::vector<double> predicted(2 * s.size());
  std::fill(s.observations.begin(), s.observations.end(), 0.0);
  // The problem holds its own copy of the matches in rows of five, with the pixel in the last two
  // places. Clearing the scene's observations alone would not reach it.
  for (std::uint64_t i = 0; i < s.size(); ++i) p.data[5 * i + 3] = p.data[5 * i + 4] = 0.0;
  // With all observations at zero the residual is the predicted pixel itself. Using these values
  // as observations makes prediction minus observation cancel exactly.
  p.compute_cost(x, predicted.data());
  s.observations = predicted;
  const auto exact = refine(s, R, t, 20);
  ASSERT_FALSE(exact.failed);
  EXPECT_EQ(exact.optimizer.info, solvix::optim::lm_stop::small_gradient);
  EXPECT_EQ(exact.optimizer.iter, 0u);
  // The rotation goes through a rotation vector and back, which may round the last bits, hence a
  // tolerance. The translation is passed through unchanged and is compared exactly.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(exact.rotation[k], R[k], 1e-15);
  EXPECT_EQ(exact.translation[0], t[0]);

  // The shifted start gives the optimizer real work, so it uses its single iteration and stops at
  // the limit, which must not be reported as failure.
  t[0] += 0.05;
  const auto one = refine(s, R, t, 1);
  ASSERT_FALSE(one.failed);
  EXPECT_EQ(one.optimizer.info, solvix::optim::lm_stop::iteration_limit);
  EXPECT_EQ(one.optimizer.iter, 1u);
}

TEST(CalibratedRefinement, ConvergesFromARoughStartAndRefusesTooFewMatches) {
  const ResectionScene s = make_resection_scene(30, 33, 0.3);
  double R[9], t[3];
  s.pose(R, t);
  // The start is wrong by 0.03 radians and by up to 0.2 in translation, which twenty iterations
  // have to remove.
  const Eigen::Matrix3d turned = support::axis_angle({0.3, -0.2, 1.0}, 0.03) * to_eigen(R);
  double R0[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R0[3 * i + j] = turned(i, j);
  const double t0[3] = {t[0] + 0.1, t[1] - 0.1, t[2] + 0.2};
  const auto r = refine(s, R0, t0, 20);
  ASSERT_FALSE(r.failed);
  EXPECT_LT(pose_error(s, r.rotation.data(), r.translation.data()), 1e-3);

  // Two matches give four residuals for six unknowns, so the refinement must refuse even though it
  // starts from the true pose.
  const auto two = solvix::camera_resection_euclidean(2, s.matches(), nullptr, s.intrinsics(), R,
                                                      t, 20, 3, [] {});
  EXPECT_TRUE(two.failed);
}

}  // namespace
}  // namespace vistrel::testing
