// The two-view homography of the planar start: the four-point fit, its
// degenerate samples, the MSAC scoring, the RANSAC loop's sampling and
// stopping rules, and the refined homography against the truth of a ground
// shot and against the direct linear fit of the inliers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "solvix/reconstruction/planar/homography_ransac.h"
#include "solvix/reconstruction/twoview_planar.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/planar_fit_dlt.h"

namespace {

using Pairs = std::vector<std::pair<double, double>>;

// Correspondences of ground points between frames a and b of a ground
// shot, with the true normalised homography G (a to b, trace 3).
struct PairData {
  // Pixel positions, paired by index: a[i] and b[i] show the same ground point.
  Pairs a, b;
  Eigen::Matrix3d G;
  solvix::camera_intrinsics ka, kb;
};

PairData ground_pair(int frame_a, int frame_b, std::size_t count) {
  // Built on the first call and shared by all tests; it is const, so no test can alter the scene
  // for the next one.
  static const vistrel::testing::GroundTruth ground(vistrel::testing::ground_scene(40), 0);
  const auto& shot = ground.shot;
  const auto& truth = ground.truth;
  PairData d;
  const auto& ca = shot.cameras[static_cast<std::size_t>(frame_a)];
  const auto& cb = shot.cameras[static_cast<std::size_t>(frame_b)];
  d.ka = {ca.f, ca.cx, ca.cy, ca.aspect};
  d.kb = {cb.f, cb.cx, cb.cy, cb.aspect};
  // Each stored homography leads from one common reference to its frame, so going from a to b
  // means undoing a's and then applying b's.
  d.G = truth.homographies[static_cast<std::size_t>(frame_b)] *
        truth.homographies[static_cast<std::size_t>(frame_a)].inverse();
  // A homography is defined up to scale. Fixing the trace at 3, that of the identity, lets entries
  // be compared one by one with the computed result.
  d.G /= d.G.trace() / 3.0;
  for (const Eigen::Vector3d& X : shot.points) {
    // Points are taken in the shot's order, so a smaller count gives a prefix of a larger one: the
    // 13 pairs of a test are the first 13 of its 14.
    if (d.a.size() == count) break;
    // A point behind a camera can still project to a pixel inside the image, so the bounds below
    // would not catch it.
    if (!ca.in_front(X) || !cb.in_front(X)) continue;
    const Eigen::Vector2d pa = ca.project(X), pb = cb.project(X);
    if (pa.x() < 0 || pa.y() < 0 || pa.x() > 1920 || pa.y() > 1080) continue;
    if (pb.x() < 0 || pb.y() < 0 || pb.x() > 1920 || pb.y() > 1080) continue;
    d.a.emplace_back(pa.x(), pa.y());
    d.b.emplace_back(pb.x(), pb.y());
  }
  return d;
}

// Moves every k-th correspondence's second pixel 40-80 px away; returns the
// flags of the untouched ones.
std::vector<std::uint32_t> spoil(PairData& d, double fraction, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::uint32_t> inlier(d.a.size(), 1);
  // Rounded to the nearest whole pair: 0.45 of 13 is 5.85, so 6 are spoiled and 7 remain.
  const std::size_t bad = static_cast<std::size_t>(std::lround(fraction * static_cast<double>(d.a.size())));
  for (std::size_t i = 0; i < bad; ++i) {
    // Spreads the spoiled pairs evenly: 45 of 150 gives 0, 3, 6, 10 and so on. The step is at
    // least 1 for fractions up to 1, so no pair is hit twice, and with bad = 0 the loop and its
    // division never run.
    const std::size_t k = (i * d.a.size()) / bad;
    const double angle = 6.283185307179586 * u(rng), r = 40.0 + 40.0 * u(rng);
    d.b[k].first += r * std::cos(angle);
    d.b[k].second += r * std::sin(angle);
    inlier[k] = 0;
  }
  return inlier;
}

// Runs the whole estimation with the settings shared by these tests: 2 px, confidence 0.995 and
// 1000 trials unless told otherwise. With n left at 0 all pairs of d are used.
int compute(const PairData& d, double* h, std::mt19937& rng, std::uint64_t max_trials = 1000,
            std::uint64_t n = 0) {
  return solvix::twoview_computation_planar(h, n ? n : d.a.size(), d.a.data(), d.b.data(), d.ka.focal, d.ka.cx,
                                            d.ka.cy, d.ka.aspect, d.kb.focal, d.kb.cx, d.kb.cy, d.kb.aspect,
                                            2.0, 0.995, max_trials, 20, 3, rng, [] {});
}

double max_difference(const double* h, const Eigen::Matrix3d& G) {
  double m = 0.0;
  // h is stored by rows. No scale is removed here, so both sides must already have trace 3.
  for (int i = 0; i < 9; ++i) m = std::max(m, std::fabs(h[i] - G(i / 3, i % 3)));
  return m;
}

TEST(HomographyFourPoint, FitsFourPointsAndRefusesCollinearOnes) {
  const PairData d = ground_pair(0, 10, 4);
  std::vector<solvix::point_correspondence> rows;
  for (std::size_t i = 0; i < 4; ++i) rows.push_back({d.a[i].first, d.a[i].second, d.b[i].first, d.b[i].second});
  // solve writes at most one model here and returns how many it wrote, 0 for a degenerate sample.
  solvix::matrix3 H[1];
  ASSERT_EQ(solvix::homography_est_4point{}.solve(rows, H), 1u);
  // The solver's own scale makes the largest absolute entry 1, unlike the trace of 3 that the full
  // computation returns.
  double largest = 0.0;
  for (const double h : H[0]) largest = std::max(largest, std::fabs(h));
  EXPECT_DOUBLE_EQ(largest, 1.0);
  for (const auto& r : rows) {
    // The third homogeneous coordinate; the mapped pixel is found only after dividing by it.
    const double w = H[0][6] * r.x1 + H[0][7] * r.y1 + H[0][8];
    EXPECT_NEAR((H[0][0] * r.x1 + H[0][1] * r.y1 + H[0][2]) / w, r.x2, 1e-8);
    EXPECT_NEAR((H[0][3] * r.x1 + H[0][4] * r.y1 + H[0][5]) / w, r.y2, 1e-8);
  }
  // Three collinear points in either view, or two that coincide: no model.
  for (const int view : {1, 2}) {
    // Point 3 moves to the midpoint of points 0 and 1 in one view while the other view keeps its
    // good positions, so each view has to be checked on its own.
    auto degenerate = rows;
    auto& p = degenerate[3];
    (view == 1 ? p.x1 : p.x2) = 0.5 * ((view == 1 ? rows[0].x1 : rows[0].x2) + (view == 1 ? rows[1].x1 : rows[1].x2));
    (view == 1 ? p.y1 : p.y2) = 0.5 * ((view == 1 ? rows[0].y1 : rows[0].y2) + (view == 1 ? rows[1].y1 : rows[1].y2));
    EXPECT_EQ(solvix::homography_est_4point{}.solve(degenerate, H), 0u) << view;
  }
  auto coincident = rows;
  coincident[2].x1 = coincident[0].x1;
  coincident[2].y1 = coincident[0].y1;
  EXPECT_EQ(solvix::homography_est_4point{}.solve(coincident, H), 0u);
}

TEST(HomographyFourPoint, ScoringCountsAnErrorOfExactlyTheThresholdIn) {
  // The identity; errors of 3 (= threshold), 3.0001 and NaN.
  const solvix::matrix3 I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // x and y alternate, two values per point.
  const double v1[6] = {10, 10, 20, 20, 30, 30};
  const double v2[6] = {13, 10, 20, 23.0001, std::numeric_limits<double>::quiet_NaN(), 30};
  std::uint32_t flags[3];
  // The scorer takes the squared threshold, 9 for 3 px. The first point is off by exactly 3, so
  // its squared error equals the limit and it still counts.
  const double cost = solvix::homography_est_4point_scorer{9.0}.score(I, 3, solvix::make_correspondence_columns(v1, v2), flags);
  EXPECT_EQ(flags[0], 1u);
  EXPECT_EQ(flags[1], 0u);
  EXPECT_EQ(flags[2], 0u);
  // Each point costs its squared error, capped at 9: the first reaches 9 itself, the second is cut
  // from about 9.0006, and the NaN is charged the cap, which keeps the sum finite.
  EXPECT_DOUBLE_EQ(cost, 9.0 + 9.0 + 9.0);
}

TEST(TwoviewHomography, SmallSets) {
  // A marker value that shows whether a failed call has written to h.
  double h[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  std::mt19937 rng(5489);
  const std::mt19937 untouched = rng;
  {
    const PairData d = ground_pair(0, 10, 3);
    vistrel::support::LogCapture log;
    EXPECT_EQ(compute(d, h, rng), -1);
    // Three pairs are turned down before any random number is drawn and without a message.
    EXPECT_EQ(rng, untouched);
    EXPECT_TRUE(log.text().empty());
  }
  {
    // Four: one exact trial, then 16 residuals for 17 unknowns.
    const PairData d = ground_pair(0, 10, 4);
    vistrel::support::LogCapture log;
    EXPECT_EQ(compute(d, h, rng), -2);
    EXPECT_NE(log.text().find("twoview_computation_planar(): bundle adjustment solver failed\n"), std::string::npos);
    // Neither the -1 nor the -2 call has touched the output.
    EXPECT_EQ(h[0], 7.0);
  }
  {
    const PairData d = ground_pair(0, 10, 5);
    // At four residuals a pair, as in the case above, the fifth pair brings them to 20, and the
    // refinement can run.
    EXPECT_EQ(compute(d, h, rng), 0);
    EXPECT_LT(max_difference(h, d.G), 1e-7);
    EXPECT_NEAR(h[0] + h[4] + h[8], 3.0, 1e-12);
  }
}

TEST(TwoviewHomography, SamplesExhaustivelyUpToTheTrialLimit) {
  // (13 choose 4) = 715 subsets fit 1000 trials: no random draw. 14 give 1001.
  for (const std::size_t n : {13u, 14u}) {
    PairData d = ground_pair(0, 10, n);
    // Pair 0 is among the spoiled ones for both sizes, so the first sample, {0, 1, 2, 3}, is
    // already a bad one.
    spoil(d, 0.45, 3);  // enough outliers that one sample cannot settle it
    std::mt19937 rng(5489);
    const std::mt19937 before = rng;
    const auto r = solvix::homography_est_4point_ransac(n, &d.a[0].first, &d.b[0].first, 4.0, 1000, 0.995, rng);
    // An unchanged engine state proves that nothing was drawn. One pair more gives one subset more
    // than the 1000 trials allow, and the sampling turns random.
    EXPECT_EQ(rng == before, n == 13) << n;
    EXPECT_GT(r.trials, 1u);
  }
}

TEST(TwoviewHomography, StopsOnlyAboveTheInlierFractionTheTrialsCanConfirm) {
  // 1000 trials at confidence 0.995 confirm w above about 0.2696.
  for (const double inliers : {0.28, 0.26}) {
    PairData d = ground_pair(0, 10, 200);
    // Leaves 56 good pairs of 200 for 0.28 and 52 for 0.26, just to either side of the limit.
    spoil(d, 1.0 - inliers, 9);
    std::mt19937 rng(1);
    const auto r = solvix::homography_est_4point_ransac(200, &d.a[0].first, &d.b[0].first, 4.0, 1000, 0.995, rng);
    std::size_t count = 0;
    for (const auto f : r.inliers) count += f;
    // The flags must mark exactly the unspoiled number in both runs: the best model is reported
    // even when the trials ran out before it was confirmed.
    EXPECT_EQ(count, static_cast<std::size_t>(std::lround(inliers * 200)));
    EXPECT_EQ(r.status == solvix::ransac_status::success, inliers > 0.2696) << inliers;
    // w = 0.28 is confirmed at the first trial t with t ln(1 - w^4) < ln(0.005),
    // t = 860; w = 0.26 would need 1157.
    EXPECT_EQ(r.trials, inliers > 0.27 ? 860u : 1001u);
    double h[9];
    // The generator goes on from where the direct call left it, so other samples are drawn; an
    // unconfirmed model still has to end in -1.
    EXPECT_EQ(compute(d, h, rng) == -1, inliers < 0.2696);
  }
}

TEST(TwoviewHomography, ThirtyPercentOutliersGiveTheTruthAndTheLinearFitOfTheInliers) {
  PairData d = ground_pair(0, 15, 150);
  const std::vector<std::uint32_t> inlier = spoil(d, 0.3, 5);
  std::mt19937 rng(5489);
  double h[9];
  ASSERT_EQ(compute(d, h, rng), 0);
  EXPECT_LT(max_difference(h, d.G), 1e-6);
  EXPECT_NEAR(h[0] + h[4] + h[8], 3.0, 1e-12);
  Pairs a, b;
  // Only the 105 untouched pairs reach the linear fit, which therefore needs no outlier handling
  // and checks the refined result by a separate route.
  for (std::size_t i = 0; i < d.a.size(); ++i)
    if (inlier[i]) a.push_back(d.a[i]), b.push_back(d.b[i]);
  double linear[9];
  ASSERT_EQ(vistrel::support::planar_fit_dlt(linear, a.size(), a.data(), b.data(), d.ka.focal, d.ka.cx, d.ka.cy,
                                             d.ka.aspect, d.kb.focal, d.kb.cx, d.kb.cy, d.kb.aspect, 2.0, 0.995,
                                             1000, 20, 3, rng, [] {}),
            0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], linear[i], 1e-6) << i;
}

TEST(TwoviewHomography, ACollinearFirstSampleLeavesNoNaN) {
  PairData d = ground_pair(0, 10, 12);
  // Point 2 between points 0 and 1 in both views (the ground is a plane, so
  // the line maps to the line): sample {0, 1, 2, 3} is degenerate.
  d.a[2] = {0.5 * (d.a[0].first + d.a[1].first), 0.5 * (d.a[0].second + d.a[1].second)};
  const Eigen::Vector3d p(d.a[2].first, d.a[2].second, 1.0);
  Eigen::Matrix3d Ka, Kb;
  Ka << d.ka.focal, 0, d.ka.cx, 0, d.ka.focal, d.ka.cy, 0, 0, 1;
  Kb << d.kb.focal, 0, d.kb.cx, 0, d.kb.focal, d.kb.cy, 0, 0, 1;
  // G works on normalised coordinates, so the pixel is first taken through the inverse of Ka, and
  // the result through Kb back to pixels.
  const Eigen::Vector3d q = Kb * d.G * Ka.inverse() * p;
  d.b[2] = {q.x() / q.z(), q.y() / q.z()};
  std::mt19937 rng(5489);
  const auto r = solvix::homography_est_4point_ransac(12, &d.a[0].first, &d.b[0].first, 4.0, 1000, 0.995, rng);
  ASSERT_EQ(r.status, solvix::ransac_status::success);
  // Twelve pairs have 495 subsets, fewer than 1000, so they are tried in order. All pairs are
  // good, so one proper sample would settle it; more than one trial shows that the degenerate
  // first was passed over.
  EXPECT_GT(r.trials, 1u);
  for (const double v : r.model) EXPECT_TRUE(std::isfinite(v));
  double h[9];
  EXPECT_EQ(compute(d, h, rng), 0);
  EXPECT_LT(max_difference(h, d.G), 1e-7);
}

TEST(TwoviewHomography, SeedPinsTheRandomTrials) {
  PairData d = ground_pair(0, 10, 120);
  // Half of 120 pairs stay good. The set is far too large to try every subset, so each trial
  // depends on the generator.
  spoil(d, 0.5, 13);
  std::mt19937 rng(5489);
  const auto first = solvix::homography_est_4point_ransac(120, &d.a[0].first, &d.b[0].first, 4.0, 1000, 0.995, rng);
  std::mt19937 again(5489);
  const auto second = solvix::homography_est_4point_ransac(120, &d.a[0].first, &d.b[0].first, 4.0, 1000, 0.995, again);
  ASSERT_EQ(first.status, solvix::ransac_status::success);
  EXPECT_EQ(first.trials, second.trials);
  // Compared exactly, without tolerance: equal seeds must lead to the same samples and the same
  // arithmetic.
  EXPECT_EQ(first.model, second.model);
  // At w = 0.5, t ln(1 - 0.0625) falls below ln(0.005) from t = 82.1 on, so 83 is the first trial
  // that can confirm the model.
  EXPECT_EQ(first.trials, 83u);
}

}  // namespace
