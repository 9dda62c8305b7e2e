// The self-calibration model and its block normal equations: derivatives
// against differences, the Schur solves against a dense inverse, and what a
// failed 4x4 factorisation does to a run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/reconstruction/self_calibration/self_calib_lm3.h"
#include "tests/reconstruction3d/metric_scene.h"
#include "tests/support/jacobian_check.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

// A record over the scene's cameras normalised to camera r0, and the
// unknowns of the true upgrade (p = 0, f the common factor).
struct Model {
  std::unique_ptr<solvix::self_calib_lm3> problem = std::make_unique<solvix::self_calib_lm3>();
  // Four shared unknowns (p, then f), then a scale and a rotation vector for each camera but the
  // reference: 4n values.
  std::vector<double> truth;
};

Model make_model(const MetricScene& s, std::uint64_t r0) {
  Model m;
  const std::uint64_t n = s.R.size();
  solvix::self_calib_lm3& p = *m.problem;
  p.allocate(n);
  p.reference_camera = r0;
  p.progress = [] {};
  p.log_level = 3;
  const solvix::nview_reconstruction r = s.reconstruction(r0, (r0 + 1) % n);
  std::vector<Eigen::Matrix<double, 3, 4>> P;
  // P is indexed by camera number below, which relies on the cameras being visited as frames 0 to
  // n - 1 in order.
  for (const auto& [frame, c] : r.cameras) {
    Eigen::Matrix<double, 3, 4> Pi;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) Pi(a, b) = c.rotation[3 * a + b];
      Pi(a, 3) = c.translation[a];
    }
    P.push_back(Pi);
  }
  // P[r0] completed by the row (0, 0, 0, 1). Multiplying by its inverse takes the reference camera
  // to [I | 0] and expresses the others relative to it, which leaves all projections unchanged.
  Eigen::Matrix4d T0 = Eigen::Matrix4d::Identity();
  T0.topRows(3) = P[r0];
  const Eigen::Matrix4d inverse = T0.inverse();
  m.truth = {0.0, 0.0, 0.0, s.factors[0]};
  for (std::uint64_t i = 0; i < n; ++i) {
    const Eigen::Matrix<double, 3, 4> Q = i == r0 ? P[i] : Eigen::Matrix<double, 3, 4>(P[i] * inverse);
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) p.projective_cameras[12 * i + 3 * a + b] = Q(a, b);
      p.projective_cameras[12 * i + 9 + a] = Q(a, 3);
    }
    if (i == r0) continue;
    // With the reference camera as the world frame, the true rotation of camera i is the one
    // relative to r0.
    const Eigen::Matrix3d relative = s.R[i] * s.R[r0].transpose();
    double R[9], rv[3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) R[3 * a + b] = relative(a, b);
    solvix::inverse_rodrigues(R, rv);
    // The reference camera has no block, so later cameras move up by one: with r0 = 2, camera 3 is
    // block 2 and starts at 4 + 4 * 2 = 12.
    m.truth.insert(m.truth.end(), {1.0, rv[0], rv[1], rv[2]});
  }
  return m;
}

// The whole 9(n-1) x 4n Jacobian from the blocks.
Eigen::MatrixXd assembled_jacobian(const solvix::self_calib_lm3& p) {
  const std::uint64_t others = p.camera_count() - 1;
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(9 * others, 4 * p.camera_count());
  const double* shared = p.jacobian_blocks.data();
  // All shared 9x4 blocks come first, 36 doubles per camera, and the cameras' own blocks follow in
  // the same order.
  const double* own = shared + 36 * others;
  for (std::uint64_t k = 0; k < others; ++k)
    for (int row = 0; row < 9; ++row)
      for (int c = 0; c < 4; ++c) {
        J(9 * k + row, c) = shared[36 * k + 4 * row + c];
        // Each camera's residuals depend on the shared columns and its own four. For k = 1 these
        // are rows 9 to 17 with columns 0 to 3 and 8 to 11; the rest stays zero.
        J(9 * k + row, 4 + 4 * k + c) = own[36 * k + 4 * row + c];
      }
  return J;
}

std::vector<double> perturbed(const std::vector<double>& x, std::uint64_t seed, double size) {
  support::Random random(seed);
  std::vector<double> y = x;
  for (double& v : y) v += random.uniform(-size, size);
  return y;
}

TEST(SelfCalibModel, TheTrueUpgradeHasZeroResiduals) {
  const MetricScene s = make_metric_scene(5, 0, 3);
  // First, middle and last camera as reference, so that the skipped block falls at either end and
  // in between.
  for (std::uint64_t r0 : {0u, 2u, 4u}) {
    Model m = make_model(s, r0);
    std::vector<double> f(m.problem->residual_count());
    m.problem->compute_cost(m.truth.data(), f.data());
    for (double v : f) EXPECT_NEAR(v, 0.0, 1e-12) << r0;
  }
}

TEST(SelfCalibModel, JacobianBlocksMatchCentralDifferencesThroughTheUpdate) {
  const MetricScene s = make_metric_scene(4, 0, 4);
  Model m = make_model(s, 1);
  solvix::self_calib_lm3& p = *m.problem;
  std::vector<double> x = perturbed(m.truth, 9, 0.05);
  // The reference is camera 1, so camera 0 owns the first block: scale in x[4], rotation vector in
  // x[5] to x[7].
  x[5] = x[6] = x[7] = 0.0;  // camera 0 not turned: the series branch
  p.compute_sparse_jacobian(x.data(), nullptr);
  // Row-major on purpose: the raw data() is handed on below, and Eigen's default order would
  // present the transpose.
  const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> J =
      assembled_jacobian(p);
  // Steps go through update_unknown, so the blocks must be derivatives with respect to the
  // update's increment, not to a plain addition to x.
  const vistrel::support::central_differences differences(
      p.residual_count(), [&](const double* at, double* f) { p.compute_cost(at, f); },
      [&](const double* at, const double* dx, double* out) { p.update_unknown(at, dx, out); });
  differences.expect_matches(J.data(), x.size(), x, {1e-6, false}, 1e-7, "upgrade");
}

TEST(SelfCalibModel, ZeroStepLeavesTheUnknowns) {
  const MetricScene s = make_metric_scene(3, 0, 5);
  Model m = make_model(s, 0);
  const std::vector<double> zero(m.truth.size(), 0.0);
  std::vector<double> out(m.truth.size());
  m.problem->update_unknown(m.truth.data(), zero.data(), out.data());
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], m.truth[i], 1e-15);
}

class SchurSolves : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P(SchurSolves, EqualTheDenseInverse) {
  const auto [cameras, damping] = GetParam();
  const MetricScene s = make_metric_scene(cameras, 0, 6);
  Model m = make_model(s, 0);
  solvix::self_calib_lm3& p = *m.problem;
  const std::vector<double> x = perturbed(m.truth, 10, 0.1);
  p.compute_sparse_jacobian(x.data(), nullptr);
  // Garbage below the diagonals that must never be read.
  const std::uint64_t others = cameras - 1;
  // b = 0 is the shared block; the cameras' own blocks follow after the 16 * others coupling
  // entries. For two cameras that puts the first one at 16 + 16 = 32. r + c is at least 1, so
  // every entry below a diagonal becomes huge.
  for (std::uint64_t b = 0; b <= others; ++b) {
    double* block = p.jtj_blocks.data() + (b == 0 ? 0 : 16 + 16 * others + 16 * (b - 1));
    for (int r = 1; r < 4; ++r)
      for (int c = 0; c < r; ++c) block[4 * r + c] = 1e30 * (r + c);
  }
  // Built from the Jacobian blocks, not from the spoiled jtj_blocks, so the dense reference does
  // not see the garbage.
  const Eigen::MatrixXd J = assembled_jacobian(p);
  const std::size_t n = x.size();
  support::Random random(11);
  Eigen::VectorXd D(n), b(n), d(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A different value for each unknown, so a solve that mixed up the order of the damping
    // entries would show.
    D(i) = damping * random.uniform(0.5, 2.0);
    b(i) = random.uniform(-1, 1);
    d(i) = random.uniform(-1, 1);
  }
  const Eigen::MatrixXd A = J.transpose() * J + Eigen::MatrixXd(D.asDiagonal());
  const Eigen::VectorXd expected = A.ldlt().solve(b);

  std::vector<double> Dv(D.data(), D.data() + n), out(n);
  // Has to precede the solves: the damping enters here alone, and both pinv calls below work with
  // what this step prepares.
  p.update_pinv_jtj_diag(Dv.data());
  ASSERT_FALSE(p.failed);
  p.pinv_jtj_x(b.data(), out.data());
  ASSERT_FALSE(p.failed);
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_NEAR(out[i], expected(i), 1e-8 * std::max(1.0, expected.cwiseAbs().maxCoeff()));
  const double quadratic = p.pinv_jtj_quadratic(b.data());
  EXPECT_NEAR(quadratic, b.dot(expected), 1e-8 * std::fabs(b.dot(expected)));
  // This form is undamped: it must equal |J d|^2 even in the damped cases, so the damping must not
  // leak into the blocks it reads.
  EXPECT_NEAR(p.jtj_quadratic(d.data()), (J * d).squaredNorm(), 1e-9 * (J * d).squaredNorm());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SchurSolves,
                         ::testing::Combine(::testing::Values(2, 6), ::testing::Values(0.0, 0.3)),
                         [](const auto& param_info) {
                           // Spelled out because a test name may not contain the dot of 0.3; gives
                           // names such as Cameras6Damped.
                           return "Cameras" + std::to_string(std::get<0>(param_info.param)) +
                                  (std::get<1>(param_info.param) > 0 ? "Damped" : "Undamped");
                         });

TEST(SelfCalibModel, CholeskyInverseIgnoresTheLowerTriangleAndIsSymmetric) {
  solvix::self_calib_lm3 p;
  const double upper[16] = {4, 1, 0.5, 0.2, 0, 3, 0.3, 0.1, 0, 0, 2, 0.4, 0, 0, 0, 5};
  double a[16], garbage[16];
  std::copy(upper, upper + 16, a);
  std::copy(upper, upper + 16, garbage);
  for (int r = 1; r < 4; ++r)
    for (int c = 0; c < r; ++c) garbage[4 * r + c] = -77.0;
  p.inverse_symmetric_4_cholesky(a);
  p.inverse_symmetric_4_cholesky(garbage);
  ASSERT_FALSE(p.failed);
  Eigen::Matrix4d M;
  // Mirrors the upper triangle: M(2, 0) reads upper[4 * 0 + 2] = 0.5.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) M(r, c) = upper[4 * std::min(r, c) + std::max(r, c)];
  const Eigen::Matrix4d expected = M.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(a[4 * r + c], expected(r, c), 1e-14);
      // Exact equality, not a tolerance: entries below the diagonal may not even change the
      // rounding. The loop covers both triangles, so the inverse must be written out in full.
      EXPECT_EQ(a[4 * r + c], garbage[4 * r + c]);
    }
}

TEST(SelfCalibModel, SingularCameraBlockRaisesTheFlagWithItsLine) {
  const MetricScene s = make_metric_scene(2, 0, 7);
  Model m = make_model(s, 0);
  solvix::self_calib_lm3& p = *m.problem;
  p.compute_sparse_jacobian(m.truth.data(), nullptr);
  // With two cameras the shared and the coupling block take 16 entries each. The damping is zero
  // as well, so nothing lifts the block from singular.
  std::fill(p.jtj_blocks.begin() + 32, p.jtj_blocks.end(), 0.0);  // V_0 = 0
  const std::vector<double> zero(8, 0.0);
  vistrel::support::LogCapture log;
  p.update_pinv_jtj_diag(zero.data());
  EXPECT_TRUE(p.failed);
  EXPECT_EQ(log.text(),
            "self_calib_lm3::inverse_symmetric_4_cholesky(): LAPACK call (d/s)potrf failed\n");
}

TEST(SelfCalibEngine, ACameraWithoutScaleDerivativeStopsTheRunWithCode19) {
  // Camera 1's block and vector vanish, so its scale column is zero and its
  // own block singular at the first, undamped trial.
  const MetricScene s = make_metric_scene(3, 0, 8);
  Model m = make_model(s, 0);
  solvix::self_calib_lm3& p = *m.problem;
  std::fill(p.projective_cameras.begin() + 12, p.projective_cameras.begin() + 24, 0.0);
  const std::vector<double> start = perturbed(m.truth, 15, 0.05);
  std::vector<double> x = start, f(p.residual_count());
  vistrel::support::LogCapture log;
  solvix::optim::sparse_lm_optimizer::optimize(p.optimizer, p, x.data(), f.data(), 20);
  EXPECT_EQ(p.optimizer.info, solvix::optim::lm_stop::update_pinv_jtj_diag_failed);
  EXPECT_NE(log.text().find("(d/s)potrf failed\n"), std::string::npos);
  // The run stops before any step is accepted, so the unknowns must come back bit for bit.
  EXPECT_EQ(x, start);
}

TEST(SelfCalibEngine, ASecondRunCountsFromZeroAndLogsItsOwnLines) {
  const MetricScene s = make_metric_scene(5, 0, 12);
  Model m = make_model(s, 0);
  solvix::self_calib_lm3& p = *m.problem;
  p.log_level = 1;
  std::vector<double> x = perturbed(m.truth, 13, 0.05), f(p.residual_count());
  solvix::optim::sparse_lm_optimizer::optimize(p.optimizer, p, x.data(), f.data(), 20);
  // A copy, since the second run overwrites the counters in the same record.
  const auto first = p.optimizer;
  EXPECT_TRUE(solvix::optim::stopped_normally(first.info));
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], m.truth[i], 1e-8);

  // Opened after the first run, so the text holds lines of the second run only.
  vistrel::support::LogCapture log;
  x = perturbed(m.truth, 14, 0.01);
  solvix::optim::sparse_lm_optimizer::optimize(p.optimizer, p, x.data(), f.data(), 1);
  EXPECT_EQ(p.optimizer.info, solvix::optim::lm_stop::iteration_limit);
  EXPECT_EQ(p.optimizer.iter, 1u);
  // Had the counts carried on from the first run, this number could not be the smaller one.
  EXPECT_LT(p.optimizer.nfev, first.nfev);
  EXPECT_EQ(p.optimizer.njev, 1u);
  const std::string text = log.text();
  // rfind with position 0 can match at the start only, so this must be the first text logged.
  EXPECT_EQ(text.rfind("Initial error (squared): ", 0), 0u) << text;
  // Five cameras leave four with nine residuals each: 36 terms.
  EXPECT_NE(text.find(", (36 terms, average "), std::string::npos);
  EXPECT_NE(text.find("Final error (squared): "), std::string::npos);
}

}  // namespace
}  // namespace vistrel::testing
