// Rotation (and focal) resection against ground truth: a camera at the
// solve's centre looking at known directions, with noise and outliers, the
// Huber weight on and off; the analytic Jacobians against central
// differences of the left-composed update; the refusals.
#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/rotation_resection_problem.h"
#include "tests/support/log_capture.h"
#include "tests/support/jacobian_check.h"

namespace {

using solvix::camera_intrinsics;
using solvix::optim::huber_weight_pair;
using solvix::optim::rotation_focal_resection_problem;
using solvix::optim::rotation_resection_problem;

// The threshold is compared with the squared length of a residual, so this stands for 1e15 pixels.
constexpr double no_huber = 1e30;  // a threshold no residual reaches

// Angle of R_a R_b^T.
double rotation_distance(const double* a, const double* b) {
  // The sum of elementwise products is the trace of R_a R_b^T, which is 1 + 2 cos(angle): 3 for
  // equal rotations, 1 for a quarter turn. Rounding can push the cosine just past 1, where acos
  // would return NaN, hence the clamp.
  double t = 0.0;
  for (int i = 0; i < 9; ++i) t += a[i] * b[i];
  return std::acos(std::clamp((t - 1.0) * 0.5, -1.0, 1.0));
}

struct view {
  // Unit vectors in the reference frame, in the same order as the pixels.
  std::vector<double> directions;    // 3N
  // Raw pixels with the principal point included; fill() subtracts it where a problem wants
  // centred values.
  std::vector<double> pixels;        // 2N
  std::vector<bool> outlier;
  double R[9];
};

// N unit directions in front of the camera rotated by r, seen with the
// given intrinsics; Gaussian noise, a fraction of gross outliers.
view make_view(const double* r, const camera_intrinsics& k, int n, double sigma,
               double outlier_fraction, std::uint32_t seed) {
  // A fixed seed gives each test the same view on every run.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> spread(-0.5, 0.5), unit(0.0, 1.0), side(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, sigma);
  view v;
  solvix::rodrigues(r, v.R);
  for (int i = 0; i < n; ++i) {
    // Camera-frame ray, then back to the reference frame: d = R^T c.
    const double c[3] = {spread(rng), spread(rng), 1.0};
    double d[3];
    // R is stored by rows, so the indices a, 3 + a and 6 + a walk down column a, which applies the
    // transpose.
    for (int a = 0; a < 3; ++a) d[a] = v.R[a] * c[0] + v.R[3 + a] * c[1] + v.R[6 + a] * c[2];
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Only the stored direction is scaled to unit length. The pixel below comes from c, whose
    // depth is 1, so no division is needed there.
    for (double& x : d) v.directions.push_back(x / len);
    double u = k.focal * c[0] + k.cx + noise(rng);
    // The vertical focal is focal * aspect, here 1200 * 1.1 = 1320.
    double w = k.focal * k.aspect * c[1] + k.cy + noise(rng);
    const bool bad = unit(rng) < outlier_fraction;
    if (bad) {
      // The horizontal error has a fixed size of 60 pixels and only its sign is random, so an
      // outlier stays far beyond the 2 pixel corner of the Huber cases whatever the vertical draw.
      u += 60.0 * (side(rng) > 0 ? 1 : -1);
      w += 60.0 * side(rng);
    }
    v.outlier.push_back(bad);
    v.pixels.push_back(u);
    v.pixels.push_back(w);
  }
  return v;
}

template <class Problem>
void fill(Problem& p, const view& v, double cx, double cy) {
  // The problem's size decides how much is copied. The view must hold at least that many
  // observations and may hold more, which lets a view of one serve an empty problem.
  const std::size_t n = p.observation_count();
  std::copy(v.directions.begin(), v.directions.begin() + 3 * n, p.directions());
  for (std::size_t i = 0; i < n; ++i) {
    // The rotation problem is given the whole camera and takes raw pixels, so its callers pass 0
    // and 0. The focal problem is given only the aspect ratio, so the principal point has to come
    // off here.
    p.observations()[2 * i] = v.pixels[2 * i] - cx;
    p.observations()[2 * i + 1] = v.pixels[2 * i + 1] - cy;
  }
}

const camera_intrinsics camera{1200.0, 960.0, 540.0, 1.1};
const double truth[3] = {0.3, -0.5, 0.2};
const double start_r[3] = {0.33, -0.47, 0.17};  // about 3 degrees off

struct huber_case {
  const char* name;
  // Squared pixels: 4.0 puts the corner at 2 pixels, four times the noise of 0.5.
  double threshold;
  // Fraction of the observations, from 0 to 1.
  double outliers;
  double tolerance;  // radians
};

class RotationResection : public testing::TestWithParam<huber_case> {};

TEST_P(RotationResection, RecoversTheRotation) {
  const huber_case c = GetParam();
  const view v = make_view(truth, camera, 60, 0.5, c.outliers, 3);
  rotation_resection_problem p(60, camera, c.threshold, [] {}, 5);
  fill(p, v, 0.0, 0.0);
  double start[9];
  solvix::rodrigues(start_r, start);
  p.solve(start, 0);
  EXPECT_FALSE(p.error_flag);
  // A clear error flag is not enough; the optimizer must also have stopped for a regular reason.
  EXPECT_TRUE(solvix::optim::stopped_normally(p.optimizer.info));
  EXPECT_LT(rotation_distance(p.R, v.R), c.tolerance);
  // The start is off the truth, so a result without one iteration would mean that nothing was
  // solved.
  EXPECT_GT(p.optimizer.iter, 0u);
}

TEST_P(RotationResection, RecoversRotationAndFocal) {
  const huber_case c = GetParam();
  const view v = make_view(truth, camera, 60, 0.5, c.outliers, 4);
  rotation_focal_resection_problem p(60, camera.aspect, c.threshold, [] {}, 5);
  fill(p, v, camera.cx, camera.cy);
  double start[9];
  solvix::rodrigues(start_r, start);
  // The focal starts 100 below the truth and is estimated together with the rotation.
  p.solve(start, 1100.0, 0);
  EXPECT_FALSE(p.error_flag);
  EXPECT_LT(rotation_distance(p.R, v.R), c.tolerance);
  // The bound follows the rotation tolerance: 1200 * 20 * 2e-4 = 4.8 pixels for the clean cases
  // and 12 with outliers.
  EXPECT_NEAR(p.intrinsics.focal, camera.focal, camera.focal * 20.0 * c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    HuberOnAndOff, RotationResection,
    testing::Values(huber_case{"plain_clean", no_huber, 0.0, 2e-4},
                    huber_case{"huber_clean", 4.0, 0.0, 2e-4},
                    huber_case{"huber_outliers", 4.0, 0.15, 5e-4}),
    [](const testing::TestParamInfo<huber_case>& param_info) { return param_info.param.name; });

TEST(RotationResection, HuberWeightingResistsOutliers) {
  // The same contaminated view: without the weight the outliers pull the
  // rotation well away from the truth.
  const view v = make_view(truth, camera, 60, 0.5, 0.15, 4);
  double start[9];
  solvix::rodrigues(start_r, start);
  // Index 0 is the run without weighting, index 1 the Huber run. View and start are the same, so
  // the threshold alone makes the difference.
  double error[2];
  for (int k = 0; k < 2; ++k) {
    rotation_resection_problem p(60, camera, k == 0 ? no_huber : 4.0, [] {}, 5);
    fill(p, v, 0.0, 0.0);
    p.solve(start, 0);
    error[k] = rotation_distance(p.R, v.R);
  }
  // A ratio, so the test does not depend on how far these particular outliers pull the plain
  // solution.
  EXPECT_GT(error[0], 3.0 * error[1]);
}

TEST(RotationResection, ExactObservationsReturnTheStart) {
  const view v = make_view(truth, camera, 10, 0.0, 0.0, 5);
  rotation_resection_problem p(10, camera, 4.0, [] {}, 5);
  fill(p, v, 0.0, 0.0);
  p.solve(v.R, 0);
  EXPECT_LT(rotation_distance(p.R, v.R), 1e-10);
  // The residuals at the start are already zero up to rounding, so the optimizer has to stop
  // before its first iteration.
  EXPECT_EQ(p.optimizer.iter, 0u);

  rotation_focal_resection_problem q(10, camera.aspect, 4.0, [] {}, 5);
  fill(q, v, camera.cx, camera.cy);
  q.solve(v.R, camera.focal, 0);
  EXPECT_LT(rotation_distance(q.R, v.R), 1e-10);
  EXPECT_NEAR(q.intrinsics.focal, camera.focal, 1e-8);
}

// Too few residuals are a failure, not a success holding the start
// rotation.
TEST(RotationResection, TooFewObservationsReportFailure) {
  struct size_case {
    // One observation gives two residuals against three rotation unknowns, or four with the focal,
    // while none at all has a stop code of its own.
    std::size_t n;
    solvix::optim::lm_stop code;
  };
  const view v = make_view(truth, camera, 1, 0.0, 0.0, 6);
  for (const size_case c : {size_case{0, solvix::optim::lm_stop::empty_problem}, size_case{1, solvix::optim::lm_stop::more_unknowns_than_residuals}}) {
    vistrel::support::LogCapture log;
    rotation_resection_problem p(c.n, camera, 4.0, [] {}, 5);
    fill(p, v, 0.0, 0.0);
    p.solve(v.R, 0);
    EXPECT_TRUE(p.error_flag);
    EXPECT_EQ(p.optimizer.info, c.code);
    EXPECT_LT(rotation_distance(p.R, v.R), 1e-12);
    EXPECT_FALSE(log.text().empty());

    rotation_focal_resection_problem q(c.n, 1.0, 4.0, [] {}, 5);
    fill(q, v, camera.cx, camera.cy);
    q.solve(v.R, 900.0, 0);
    EXPECT_TRUE(q.error_flag);
    EXPECT_EQ(q.optimizer.info, c.code);
    // The failed solve must hand back the starting focal unchanged.
    EXPECT_EQ(q.intrinsics.focal, 900.0);
  }
}

TEST(RotationResection, AnUnusableStartThrows) {
  rotation_resection_problem p(3, camera, 4.0, [] {}, 5);
  // The trace of a rotation lies between -1 and 3. Here (4.1 - 1) / 2 = 1.55 could not be the
  // cosine of an angle.
  const double bad[9] = {2, 0, 0, 0, 1.5, 0, 0, 0, 0.6};  // trace 4.1
  try {
    p.solve(bad, 0);
    // Reached only if solve() returns normally, which fails the test.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "inverse_rodrigues(): Input is NOT a rotation matrix");
  }
}

// Central differences of the residuals along the problem's own update.
template <class Problem>
void expect_jacobian_matches(Problem& p, const std::vector<double>& x) {
  // The length of x sets the number of columns: three for the rotation, four with the focal.
  const std::size_t n = x.size(), m = 2 * p.observation_count();
  std::vector<double> j(m * n), f(m);
  p.compute_cost(x.data(), f.data());
  // J is stored by rows with a stride of n, so row i and column c sit at i * n + c, as read below.
  p.compute_jacobian(x.data(), f.data(), solvix::math::block_view{j.data(), n});
  // Displaced points come from update_unknown and not from adding to x. The rotation step is
  // composed on the left, and plain addition to the rotation vector would give a different
  // derivative.
  const vistrel::support::central_differences differences(
      m, [&](const double* y, double* r) { p.compute_cost(y, r); },
      [&](const double* y, const double* dy, double* out) { p.update_unknown(y, dy, out); });
  for (std::size_t c = 0; c < n; ++c) {
    const std::vector<double> numeric = differences.column(x, c, 1e-6);
    for (std::size_t i = 0; i < m; ++i)
      EXPECT_NEAR(j[i * n + c], numeric[i], 1e-4 * (1.0 + std::fabs(numeric[i])))
          << "row " << i << " col " << c;
  }
}

TEST(RotationResection, AnalyticJacobiansMatchTheLeftUpdate) {
  // Far from the truth, so that the Huber branch holds for most pairs
  // while a tight pair keeps the plain branch.
  const view v = make_view(truth, camera, 8, 0.5, 0.3, 7);
  // The first threshold never weights a pair. The second puts the corner at 5 pixels, while a
  // start some 3 degrees off moves pixels by about 60.
  for (double tau : {no_huber, 25.0}) {
    rotation_resection_problem p(8, camera, tau, [] {}, 5);
    fill(p, v, 0.0, 0.0);
    expect_jacobian_matches(p, {start_r[0], start_r[1], start_r[2]});

    rotation_focal_resection_problem q(8, camera.aspect, tau, [] {}, 5);
    fill(q, v, camera.cx, camera.cy);
    // The fourth unknown is the focal, also set away from its true 1200.
    expect_jacobian_matches(q, {start_r[0], start_r[1], start_r[2], 1150.0});
  }
}

TEST(RotationResection, UpdateComposesOnTheLeft) {
  rotation_resection_problem p(1, camera, 4.0, [] {}, 5);
  // The two axes are not parallel, so the order of the product matters and composing on the right
  // would give another rotation.
  const double x[3] = {0.4, 0.1, -0.3}, step[3] = {0.0, 0.2, 0.05};
  double out[3], Rx[9], S[9], N[9], Rout[9];
  p.update_unknown(x, step, out);
  solvix::rodrigues(x, Rx);
  solvix::rodrigues(step, S);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      // N = S Rx, the step's rotation applied after the current one.
      N[3 * i + k] = 0.0;
      for (int t = 0; t < 3; ++t) N[3 * i + k] += S[3 * i + t] * Rx[3 * t + k];
    }
  solvix::rodrigues(out, Rout);
  // Compared as rotations rather than as vectors, since different rotation vectors can describe
  // the same rotation.
  EXPECT_LT(rotation_distance(Rout, N), 1e-12);
}

TEST(HuberWeight, IsContinuousAtTheThresholdAndLinearBeyond) {
  const double tau = 4.0;  // c = 2
  double ex = 1.2, ey = 1.6;  // |e| = 2: exactly at the threshold
  double m[4];
  huber_weight_pair(tau, ex, ey, m);
  EXPECT_DOUBLE_EQ(ex, 1.2);
  EXPECT_DOUBLE_EQ(ey, 1.6);
  // The derivative must be the identity at the corner as well, so both branches meet without a
  // jump.
  EXPECT_NEAR(m[0], 1.0, 1e-15);
  EXPECT_NEAR(m[1], 0.0, 1e-15);

  for (double len : {3.0, 10.0, 250.0}) {
    double a = 0.6 * len, b = -0.8 * len;
    huber_weight_pair(tau, a, b, nullptr);
    // The weighted square is 2 c |e| - tau: length 3 gives 12 - 4 = 8 instead of 9, and length 10
    // gives 36 instead of 100.
    EXPECT_NEAR(a * a + b * b, 2.0 * 2.0 * len - tau, 1e-9 * len);
  }
}

}  // namespace
