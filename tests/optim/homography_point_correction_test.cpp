// Correction of one correspondence under a homography: the documented
// example, the exact and degenerate cases, optimality on random
// homographies, the failure flag and the summary line.
#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "solvix/optim/homography_point_problem.h"
#include "tests/support/log_capture.h"

namespace {

using solvix::optim::homography_point_correction;
using solvix::optim::homography_point_problem;
using solvix::optim::lm_stop;
using solvix::optim::stopped_normally;

constexpr double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// What the problem constructor is given: a log level and a progress function that may be called,
// unlike an empty boost::function.
struct fixture {
  std::int32_t level = 5;
  boost::function<void()> progress = [] {};
};

TEST(HomographyPointCorrection, TakesTheWholeGaussNewtonStep) {
  fixture f;
  f.level = 2;
  homography_point_problem p(f.level, f.progress);
  vistrel::support::LogCapture log;
  // Under the identity the u terms are (u - 100)^2 + (u - 102)^2, smallest at u = 101. The
  // residuals are linear, so one step of 2 / 2 = 1 from u = 100 lands there.
  homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3);
  EXPECT_FALSE(p.error_flag);
  EXPECT_EQ(p.control.info, lm_stop::small_gradient);
  EXPECT_DOUBLE_EQ(p.uv[0], 101.0);
  EXPECT_DOUBLE_EQ(p.uv[1], 100.0);
  EXPECT_DOUBLE_EQ(p.f[0], 1.0);
  EXPECT_DOUBLE_EQ(p.f[1], 0.0);
  EXPECT_DOUBLE_EQ(p.f[2], -1.0);
  EXPECT_DOUBLE_EQ(p.f[3], 0.0);
  EXPECT_EQ(p.control.iter, 1u);
  // The start and one trial. The second Jacobian is taken at the new point, where the zero
  // gradient ends the run.
  EXPECT_EQ(p.control.nfev, 2u);
  EXPECT_EQ(p.control.njev, 2u);
  EXPECT_EQ(log.text(), "1 iterations, 2 function evaluations, 2 jacobian evaluations.\n");
}

TEST(HomographyPointCorrection, AnExactCorrespondenceStaysPut) {
  fixture f;
  const double h[9] = {1.1, 0.05, 3.0, -0.02, 0.95, -4.0, 1e-4, 2e-4, 1.0};
  const double x1 = 320.0, y1 = 240.0;
  // Maps the first point exactly as the homography does: Hz = 0.032 + 0.048 + 1 = 1.08 and x2 =
  // 367 / 1.08, about 339.81. All four residuals are then zero up to rounding.
  const double hz = h[6] * x1 + h[7] * y1 + h[8];
  const double x2 = (h[0] * x1 + h[1] * y1 + h[2]) / hz;
  const double y2 = (h[3] * x1 + h[4] * y1 + h[5]) / hz;
  homography_point_problem p(f.level, f.progress);
  homography_point_correction(p, x1, y1, x1, y1, x2, y2, 1, 1, 1, 1, h, 3);
  EXPECT_FALSE(p.error_flag);
  EXPECT_EQ(p.control.info, lm_stop::small_gradient);
  EXPECT_EQ(p.control.nfev, 1u);
  EXPECT_EQ(p.control.njev, 1u);
  EXPECT_EQ(p.control.iter, 0u);
  // Exact equality holds because no step is taken from the start.
  EXPECT_EQ(p.uv[0], x1);
  EXPECT_EQ(p.uv[1], y1);
  for (double r : p.f) EXPECT_NEAR(r, 0.0, 1e-12);
}

TEST(HomographyPointCorrection, ZeroSecondImageWeightsKeepTheFirstObservation) {
  fixture f;
  homography_point_problem p(f.level, f.progress);
  // With both second-image weights at 0 the point (55, -7) has no pull, and the cost is already 0
  // at (10, 20).
  homography_point_correction(p, 10, 20, 10, 20, 55, -7, 1, 1, 0, 0, identity, 3);
  EXPECT_FALSE(p.error_flag);
  EXPECT_EQ(p.uv[0], 10.0);
  EXPECT_EQ(p.uv[1], 20.0);
}

TEST(HomographyPointCorrection, EndsAtAStationaryPointOfTheWeightedCost) {
  // Random well-conditioned homographies and noisy correspondences: with no
  // iteration limit the result must be a minimum of the four-term cost.
  fixture f;
  homography_point_problem p(f.level, f.progress);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> small(-0.1, 0.1), pix(0.0, 640.0), noise(-3.0, 3.0);
  for (int trial = 0; trial < 50; ++trial) {
    // Braces evaluate their elements from left to right, so the draws from rng fall in a fixed
    // order. The third row stays mild: each entry is at most 1e-4 in size and coordinates reach
    // 640, which keeps Hz within 0.128 of 1.
    const double h[9] = {1 + small(rng), small(rng), 20 * small(rng),
                         small(rng), 1 + small(rng), 20 * small(rng),
                         1e-3 * small(rng), 1e-3 * small(rng), 1.0};
    const double x1 = pix(rng), y1 = pix(rng);
    const double hz = h[6] * x1 + h[7] * y1 + h[8];
    const double x2 = (h[0] * x1 + h[1] * y1 + h[2]) / hz + noise(rng);
    const double y2 = (h[3] * x1 + h[4] * y1 + h[5]) / hz + noise(rng);
    const double s[4] = {1.0, 1.0, 0.7, 1.3};
    // A limit of 0 lets the run go on to convergence, unlike the 3 iterations given elsewhere.
    homography_point_correction(p, x1, y1, x1, y1, x2, y2, s[0], s[1], s[2], s[3], h, 0);
    ASSERT_FALSE(p.error_flag) << trial;

    // Recomputes the weighted cost from the inputs alone, so that the check does not lean on the
    // problem's own residuals.
    auto cost = [&](double u, double v) {
      const double z = h[6] * u + h[7] * v + h[8];
      const double a = s[0] * (u - x1), b = s[1] * (v - y1);
      const double c = s[2] * ((h[0] * u + h[1] * v + h[2]) / z - x2);
      const double d = s[3] * ((h[3] * u + h[4] * v + h[5]) / z - y2);
      return a * a + b * b + c * c + d * d;
    };
    const double u = p.uv[0], v = p.uv[1], e = 1e-4;
    // Central differences: at a minimum both slopes vanish, whatever path led there.
    const double du = (cost(u + e, v) - cost(u - e, v)) / (2 * e);
    const double dv = (cost(u, v + e) - cost(u, v - e)) / (2 * e);
    EXPECT_NEAR(du, 0.0, 1e-4) << trial;
    EXPECT_NEAR(dv, 0.0, 1e-4) << trial;
    // The stored residuals must belong to the returned point and not to an earlier or rejected
    // trial.
    EXPECT_NEAR(p.f[0] * p.f[0] + p.f[1] * p.f[1] + p.f[2] * p.f[2] + p.f[3] * p.f[3],
                cost(u, v), 1e-9);
    EXPECT_LE(cost(u, v), cost(x1, y1));
  }
}

TEST(HomographyPointCorrection, APointMappedToInfinitySetsTheFailureFlag) {
  // The third row sends (100, 50) to Hz = 0: the start cannot be evaluated.
  fixture f;
  // Hz = 0.01 * 100 - 1 = 0 while the numerators are 100 and 50, so the projection is not finite.
  const double h[9] = {1, 0, 0, 0, 1, 0, 0.01, 0.0, -1.0};
  homography_point_problem p(f.level, f.progress);
  vistrel::support::LogCapture log;
  homography_point_correction(p, 100, 50, 100, 50, 3, 4, 1, 1, 1, 1, h, 3);
  EXPECT_TRUE(p.error_flag);
  EXPECT_FALSE(stopped_normally(p.control.info));
  EXPECT_LE(p.control.nfev, 3u);
  // The failure shows in the flag and the stop code, not in the log.
  EXPECT_EQ(log.text(), "");
}

TEST(HomographyPointCorrection, ReadsAsFailedUntilARunSucceeds) {
  fixture f;
  homography_point_problem p(f.level, f.progress);
  // The flag starts out true, so an object that has not run yet cannot be taken for a success.
  EXPECT_TRUE(p.error_flag);
  EXPECT_EQ(p.control.m, 4u);
  EXPECT_EQ(p.control.n, 2u);
  // 400 evaluations for each of the 2 unknowns, as in the dense engine.
  EXPECT_EQ(p.control.maxfev, 800u);
  EXPECT_EQ(p.control.work.size(), 14u);

  // One object serves many corrections; each run starts its counters anew.
  homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3);
  homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3);
  EXPECT_FALSE(p.error_flag);
  // 2 and not 4: the counters do not add up across runs.
  EXPECT_EQ(p.control.nfev, 2u);
}

TEST(HomographyPointCorrection, LogLevelsGateTheLines) {
  struct level_case {
    std::int32_t level;
    const char* text;
  };
  // The summary line needs level 2 or lower; level 0 adds the error lines and the step text. The
  // start is 2 pixels off in one term, giving 4 and an average of 4 / 4 = 1. After the step two
  // terms of 1 remain, giving 2 and 0.5.
  for (const level_case& c :
       {level_case{3, ""},
        level_case{2, "1 iterations, 2 function evaluations, 2 jacobian evaluations.\n"},
        level_case{0,
                   "Initial error (squared): 4.000000, (4 terms, average 1.000000).\n"
                   "(#1: 2.000000)"
                   "Final error (squared): 2.000000, (4 terms, average 0.500000).\n"
                   "1 iterations, 2 function evaluations, 2 jacobian evaluations.\n"}}) {
    fixture f;
    f.level = c.level;
    homography_point_problem p(f.level, f.progress);
    vistrel::support::LogCapture log;
    homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3);
    EXPECT_EQ(log.text(), c.text) << c.level;
  }
}

TEST(HomographyPointCorrection, AnEmptyProgressFunctionThrows) {
  std::int32_t level = 5;
  boost::function<void()> none;
  homography_point_problem p(level, none);
  EXPECT_THROW(
      homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3),
      boost::bad_function_call);
}

TEST(HomographyPointCorrection, ACancelPassesThrough) {
  std::int32_t level = 5;
  int calls = 0;
  boost::function<void()> cancel = [&] {
    // The uncancelled run takes two Jacobians with a progress call at each, so the second call is
    // reached after one accepted step.
    if (++calls == 2) throw std::runtime_error("cancel");
  };
  homography_point_problem p(level, cancel);
  EXPECT_THROW(
      homography_point_correction(p, 100, 100, 100, 100, 102, 100, 1, 1, 1, 1, identity, 3),
      std::runtime_error);
}

}  // namespace
