// Point-direction refinement against ground truth: a ray (x, y, 1) seen by
// several rotated cameras, with noise; the exact, two-view and refused
// cases; the Jacobian against central differences.
#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/point_direction_problem.h"
#include "tests/support/log_capture.h"
#include "tests/support/jacobian_check.h"

namespace {

using solvix::view_intrinsics;
using solvix::optim::point_direction_problem;

// Entry j of intrinsics belongs to the nine values starting at rotations[9 * j], stored row by row
// as observe reads them.
struct scene {
  std::vector<double> rotations;  // 9 per view
  std::vector<view_intrinsics> intrinsics;
};

// View j turns a little further than view j - 1 and also gets its own focal length and aspect:
// view 0 has 1000 and 1.0, view 5 has 1200 and 1.25. A mix-up of views or a dropped aspect
// therefore shifts the residuals.
scene make_scene(int views) {
  scene s;
  for (int j = 0; j < views; ++j) {
    const double r[3] = {0.02 * j, -0.04 * j + 0.01, 0.015 * j};
    double R[9];
    solvix::rodrigues(r, R);
    s.rotations.insert(s.rotations.end(), R, R + 9);
    s.intrinsics.push_back({1000.0 + 40.0 * j, 640.0, 360.0, 1.0 + 0.05 * j});
  }
  return s;
}

// Fills p with what the first `views` cameras of s see of the ray, so s must hold at least that
// many. The fixed seed makes the noise repeat from run to run with the same library.
void observe(point_direction_problem& p, const scene& s, int views, double x, double y,
             double sigma, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  // Sizes the problem's arrays before the loop writes into them by index.
  p.resize(views);
  for (int j = 0; j < views; ++j) {
    const double* R = &s.rotations[9 * j];
    const view_intrinsics& k = s.intrinsics[j];
    // The ray's third coordinate is 1, so the third column of R is added unscaled. There is no
    // translation, as a direction is moved by rotation alone.
    const double X = R[0] * x + R[1] * y + R[2];
    const double Y = R[3] * x + R[4] * y + R[5];
    const double Z = R[6] * x + R[7] * y + R[8];
    p.observations[j] = {k.focal * X / Z + k.cx + noise(rng),
                         k.focal * k.aspect * Y / Z + k.cy + noise(rng)};
    std::copy(R, R + 9, p.matrices.begin() + 9 * j);
    p.intrinsics[j] = k;
  }
}

TEST(PointDirection, RecoversTheRayFromNoisyViews) {
  const scene s = make_scene(6);
  const double x = 0.12, y = -0.08;
  point_direction_problem p(5, [] {});
  observe(p, s, 6, x, y, 0.5, 1);
  p.solve(x + 0.03, y - 0.02, 0);
  EXPECT_FALSE(p.error_flag);
  EXPECT_TRUE(solvix::optim::stopped_normally(p.optimizer.info));
  // 0.5 px at f = 1000 over six views: about 2e-4 in the ray's slope.
  EXPECT_NEAR(p.x, x, 1e-3);
  EXPECT_NEAR(p.y, y, 1e-3);
  double sum = 0.0;
  for (double r : p.residuals) sum += r * r;
  // Six views give 12 residuals; the bound on their mean square is four times the noise variance,
  // 0.5 squared.
  EXPECT_LT(sum / 12.0, 4.0 * 0.25);
}

TEST(PointDirection, TwoObservationsAreEnough) {
  const scene s = make_scene(2);
  point_direction_problem p(5, [] {});
  observe(p, s, 2, 0.3, 0.2, 0.0, 2);
  p.solve(0.2, 0.3, 0);
  EXPECT_FALSE(p.error_flag);
  // Two residuals per view make 4 equations for the 2 unknowns.
  EXPECT_EQ(p.optimizer.m, 4u);
  EXPECT_NEAR(p.x, 0.3, 1e-9);
  EXPECT_NEAR(p.y, 0.2, 1e-9);
}

TEST(PointDirection, OneObservationIsRefusedBeforeTheEngine) {
  const scene s = make_scene(1);
  point_direction_problem p(0, [] {});
  // The start below is the true ray, so the refusal can only come from the number of views.
  observe(p, s, 1, 0.3, 0.2, 0.0, 3);
  vistrel::support::LogCapture log;
  p.solve(0.3, 0.2, 0);
  EXPECT_TRUE(p.error_flag);
  EXPECT_EQ(p.optimizer.nfev, 0u);
  EXPECT_EQ(log.text(), "");
}

TEST(PointDirection, AnOptimalStartLogsOneEvaluationOfEach) {
  const scene s = make_scene(3);
  point_direction_problem p(2, [] {});
  observe(p, s, 3, -0.1, 0.05, 0.0, 4);
  vistrel::support::LogCapture log;
  // Starting on the exact ray leaves residuals near zero, so the gradient test stops the solver
  // before its first step.
  p.solve(-0.1, 0.05, 0);
  EXPECT_FALSE(p.error_flag);
  EXPECT_EQ(p.optimizer.info, solvix::optim::lm_stop::small_gradient);
  EXPECT_EQ(log.text(), "0 iterations, 1 function evaluations, 1 jacobian evaluations.\n");

  point_direction_problem quiet(3, [] {});
  observe(quiet, s, 3, -0.1, 0.05, 0.0, 4);
  // Drops the first solver's summary so the last check sees only what quiet writes.
  log.clear();
  quiet.solve(-0.1, 0.05, 0);
  EXPECT_EQ(log.text(), "");
}

TEST(PointDirection, AnalyticJacobianMatchesCentralDifferences) {
  const scene s = make_scene(4);
  point_direction_problem p(5, [] {});
  observe(p, s, 4, 0.2, -0.3, 1.0, 5);
  const double xy[2] = {0.25, -0.2};
  // Four views give 8 residuals, and 8 rows by 2 unknowns give 16 entries.
  std::vector<double> j(16), f(8);
  p.compute_jacobian(xy, f.data(), solvix::math::block_view{j.data(), 2});
  const vistrel::support::central_differences numeric(
      8, [&](const double* x, double* r) { p.compute_cost(x, r); });
  numeric.expect_matches(j.data(), 2, {xy[0], xy[1]}, {1e-7, false}, 1e-4, "point");
}

// The callback's exception must leave solve with its type intact; turning it into error_flag would
// fail this test.
TEST(PointDirection, ACancelPassesThrough) {
  const scene s = make_scene(3);
  point_direction_problem p(5, [] { throw std::runtime_error("cancel"); });
  observe(p, s, 3, 0.1, 0.1, 0.5, 6);
  EXPECT_THROW(p.solve(0.0, 0.0, 0), std::runtime_error);
}

}  // namespace
