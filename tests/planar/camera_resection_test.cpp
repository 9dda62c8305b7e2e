// Pose (and focal) resection of one camera from known 3D points: ground truth
// from a synthetic shot, the Huber weighting and its Jacobian.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Core>

#include "solvix/math/rodrigues.h"
#include "solvix/reconstruction/nonkeyframe/camera_resection.h"
#include "tests/support/jacobian_check.h"
#include "tests/support/scene.h"

namespace {

using vistrel::support::PinholeCamera;

// R (row by row) and t repeat the camera's pose as flat arrays, the form the solver takes and
// returns, so a result can be compared with them entry by entry.
struct Fixture {
  PinholeCamera camera;
  std::vector<double> records;  // X, Y, Z, u, v
  double R[9], t[3];
};

// n points in front of a camera looking down z from (0.3, -0.2, -4).
Fixture fixture(std::size_t n, double noise = 0.0) {
  // The generator restarts from the same constant on each call, so tests don't depend on one
  // another's draws. uniform() is called for the noise even when noise is 0, so the noise level
  // doesn't change which points are drawn.
  Fixture f;
  f.camera.R = vistrel::support::axis_angle(Eigen::Vector3d(0.2, 1.0, -0.3).normalized(), 0.35);
  f.camera.C = Eigen::Vector3d(0.3, -0.2, -4.0);
  f.camera.f = 1400.0;
  f.camera.cx = 960.0;
  f.camera.cy = 540.0;
  f.camera.aspect = 1.05;
  std::uint32_t state = 12345;
  auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    // The shift leaves 24 bits and 16777216 is 2^24, so the result lies in [-0.5, 0.5). Overflow
    // in the line above is harmless because unsigned arithmetic wraps.
    return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  };
  for (std::size_t i = 0; i < n; ++i) {
    // With uniform() in [-0.5, 0.5), z lies in [-1, 1), at least 3 beyond the camera centre at z =
    // -4.
    const Eigen::Vector3d X(4.0 * uniform(), 3.0 * uniform(), 2.0 * uniform());
    const Eigen::Vector2d p = f.camera.project(X);
    // Five values per point, in the order the solver reads them. A noise of 1.0 moves each
    // coordinate by at most half a pixel.
    f.records.insert(f.records.end(), {X.x(), X.y(), X.z(), p.x() + noise * uniform(), p.y() + noise * uniform()});
  }
  const auto Rm = f.camera.rotation_row_major();
  std::copy(Rm.begin(), Rm.end(), f.R);
  const Eigen::Vector3d tv = f.camera.t();
  for (int i = 0; i < 3; ++i) f.t[i] = tv(i);
  return f;
}

// The start: the truth turned by about 2 degrees and shifted by 5 cm.
void perturbed(const Fixture& f, double* R, double* t) {
  // The length of this rotation vector is sqrt(0.0004 + 0.000625 + 0.000225), about 0.035 rad.
  const double step[3] = {0.02, -0.025, 0.015};
  double S[9];
  solvix::rodrigues(step, S);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The caller passes uninitialised storage and the product S * f.R is summed in place, so
      // each entry has to be cleared first.
      R[3 * i + j] = 0.0;
      for (int k = 0; k < 3; ++k) R[3 * i + j] += S[3 * i + k] * f.R[3 * k + j];
    }
  // The shift differs by axis: 0.05, 0.10 and 0.15, about 0.19 in length.
  for (int i = 0; i < 3; ++i) t[i] = f.t[i] + 0.05 * (i + 1);
}

// The bound is on the largest single entry, so for a rotation it limits matrix entries and not an
// angle.
double max_difference(const double* a, const double* b, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

TEST(CameraResection, RecoversPoseAndFocalFromAPerturbedStart) {
  // No noise is added, so the true pose has zero residuals up to rounding, which is what permits
  // bounds as tight as 1e-8.
  const Fixture f = fixture(40);
  double R0[9], t0[3];
  perturbed(f, R0, t0);
  const solvix::camera_intrinsics k{f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect};
  const auto pose = solvix::camera_resection(40, f.records.data(), k, R0, t0, 1e6, 0, 3, [] {});
  ASSERT_FALSE(pose.failed);
  EXPECT_LT(max_difference(pose.R, f.R, 9), 1e-8);
  EXPECT_LT(max_difference(pose.t, f.t, 3), 1e-8);
  // Exact equality is meant here: without the focal among the unknowns, the given value must come
  // back unchanged.
  EXPECT_EQ(pose.intrinsics.focal, f.camera.f);

  // The focal starts 5% too long, 1470 against 1400, together with the turned and shifted pose.
  const auto with_focal = solvix::camera_resection_focal(40, f.records.data(), 1.05 * f.camera.f, k.cx, k.cy,
                                                         k.aspect, R0, t0, 1e6, 0, 3, [] {});
  ASSERT_FALSE(with_focal.failed);
  EXPECT_LT(max_difference(with_focal.R, f.R, 9), 1e-8);
  EXPECT_LT(max_difference(with_focal.t, f.t, 3), 1e-8);
  // The bound is absolute: 1e-6 on a focal of 1400 is a relative error of about 7e-10.
  EXPECT_NEAR(with_focal.intrinsics.focal, f.camera.f, 1e-6);
}

TEST(CameraResection, AnExactStartIsKept) {
  const Fixture f = fixture(20);
  const auto pose = solvix::camera_resection(20, f.records.data(),
                                             {f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect}, f.R,
                                             f.t, 1e6, 0, 3, [] {});
  ASSERT_FALSE(pose.failed);
  // Even when there is nothing to improve, the optimizer has to report a reason for stopping, and
  // it must count as a normal one.
  EXPECT_NE(pose.optimizer.info, solvix::optim::lm_stop::none);
  EXPECT_TRUE(solvix::optim::stopped_normally(pose.optimizer.info));
  EXPECT_LT(max_difference(pose.R, f.R, 9), 1e-12);
  EXPECT_LT(max_difference(pose.t, f.t, 3), 1e-12);
}

TEST(CameraResection, ThreeRecordsSufficeOnlyWithoutTheFocal) {
  // Each record gives two residuals. Three records give 6, just enough for the 6 pose unknowns but
  // one short of the 7 with the focal.
  const Fixture f = fixture(3);
  int progress_calls = 0;
  const auto count = [&] { ++progress_calls; };
  const auto pose = solvix::camera_resection(3, f.records.data(),
                                             {f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect}, f.R,
                                             f.t, 1e6, 0, 3, count);
  EXPECT_FALSE(pose.failed);
  EXPECT_GT(progress_calls, 0);
  // Cleared so that the zero expected below belongs to the focal call alone.
  progress_calls = 0;
  const auto focal = solvix::camera_resection_focal(3, f.records.data(), f.camera.f, f.camera.cx, f.camera.cy,
                                                    f.camera.aspect, f.R, f.t, 1e6, 0, 3, count);
  EXPECT_TRUE(focal.failed);
  // Too few records are refused before any work: no progress call and no cost evaluation.
  EXPECT_EQ(progress_calls, 0);
  EXPECT_EQ(focal.optimizer.nfev, 0u);
  // Two records give only 4 residuals for 6 unknowns, so even the pose alone is refused.
  EXPECT_TRUE(solvix::camera_resection(2, f.records.data(), {f.camera.f, 0, 0, 1}, f.R, f.t, 1, 0, 3, [] {}).failed);
}

TEST(CameraResection, HuberTermsAndTheirJacobian) {
  Fixture f = fixture(2);
  // Move the two observations 0.5 sigma and 3 sigma off (sigma = 2 px).
  const double sigma = 2.0;
  // Index 3 is u of the first record and 8 + 1 is v of the second (5 + 4). The offsets are 1 px
  // and 6 px, one on each side of the threshold.
  f.records[3] += 0.5 * sigma;
  f.records[8 + 1] += 3.0 * sigma;
  solvix::camera_resection_problem p;
  p.intrinsics = {f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect};
  // The threshold is compared with squared pixel errors, hence sigma squared, 4 here.
  p.huber_threshold = sigma * sigma;
  p.data.assign(14, 0.0);
  std::copy(f.records.begin(), f.records.end(), p.data.begin());
  double x[7];
  // The unknowns are laid out as rotation vector (0 to 2), translation (3 to 5) and focal (6).
  solvix::inverse_rodrigues(f.R, x);
  std::copy(f.t, f.t + 3, x + 3);
  x[6] = f.camera.f;
  double r[4];
  p.compute_cost(x, r);
  // The first error squared is 1, below 4, so it stays as it is: 0.25 * 4.
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1], 0.25 * sigma * sigma, 1e-9);
  // Beyond the threshold the squared error of 36 is replaced by 2 * sigma * e - sigma^2 = 2 * 2 *
  // 6 - 4 = 20, which is 5 * 4.
  EXPECT_NEAR(r[2] * r[2] + r[3] * r[3], 5.0 * sigma * sigma, 1e-9);

  // Analytic rows against central differences through the step rule (the
  // Huber weight bends the residual sharply), with and without the focal
  // column; without it the focal stays at x[6].
  for (const bool focal : {false, true}) {
    p.with_focal = focal;
    const std::size_t n = focal ? 7 : 6;
    double J[4 * 7];
    p.compute_jacobian(x, r, {J, n});
    // The differences vary only the first n values, so a trial point is filled up to seven from x
    // before it reaches the problem.
    const auto full = [&](const double* at) {
      std::vector<double> all(x, x + 7);
      std::copy(at, at + n, all.begin());
      return all;
    };
    const vistrel::support::central_differences differences(
        4, [&](const double* at, double* residuals) { p.compute_cost(full(at).data(), residuals); },
        [&](const double* at, const double* dx, double* out) {
          // The move goes through update_unknown and not plain addition, so the differences are
          // taken along the same steps the optimizer makes. Without the focal column, its step
          // stays 0.
          std::vector<double> step(7, 0.0), moved(7);
          std::copy(dx, dx + n, step.begin());
          p.update_unknown(full(at).data(), step.data(), moved.data());
          std::copy(moved.begin(), moved.begin() + static_cast<std::ptrdiff_t>(n), out);
        });
    differences.expect_matches(J, n, std::vector<double>(x, x + n), {1e-6, true}, 1e-6,
                               focal ? "with focal" : "pose");
  }
}

TEST(CameraResection, NoisyDataStaysNearTheTruthAndABudgetStopIsASuccess) {
  const Fixture f = fixture(100, 1.0);
  double R0[9], t0[3];
  perturbed(f, R0, t0);
  const auto pose = solvix::camera_resection(100, f.records.data(),
                                             {f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect}, R0, t0,
                                             4.0, 0, 3, [] {});
  ASSERT_FALSE(pose.failed);
  // With up to half a pixel of noise the optimum is no longer the truth, so the bound is far
  // looser than in the exact tests.
  EXPECT_LT(max_difference(pose.R, f.R, 9), 1e-3);
  const auto one_step = solvix::camera_resection(100, f.records.data(),
                                                 {f.camera.f, f.camera.cx, f.camera.cy, f.camera.aspect}, R0,
                                                 t0, 4.0, 1, 3, [] {});
  // A budget of one iteration ends the run early, yet the pose reached so far still counts as a
  // result: the stop reason tells the two cases apart, not the failed flag.
  EXPECT_EQ(one_step.optimizer.info, solvix::optim::lm_stop::iteration_limit);
  EXPECT_FALSE(one_step.failed);
}

}  // namespace
