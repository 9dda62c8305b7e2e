// Analytic observation Jacobians of the three camera models against central
// differences taken through each model's own step and unpacking, and the
// fixed values of the direction angles and of the robust factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_calibrated_camera.h"
#include "solvix/optim/sba_euclidean_camera.h"
#include "solvix/optim/sba_projective_camera.h"
#include "tests/support/jacobian_check.h"

namespace solvix::optim {
namespace {

// One observation's rows through the tests' Jacobian checker.
template <class Model>
void expect_jacobian_matches(const typename Model::camera& start, std::uint32_t shared_model,
                             const camera_intrinsics& shared, const double* X, double weight,
                             double tolerance) {
  // The false marks X as a 3D point with three coordinates; true would make the checker read it as
  // the two angles of a direction.
  vistrel::support::expect_observation_jacobian<Model>(start, shared_model, shared, X, weight,
                                                       false, tolerance);
}

// One camera setup. The id goes to the camera and to the checker, and the two must agree. Mode 1
// gives the Euclidean camera two translation unknowns, mode 2 three.
struct pose_case {
  std::uint32_t id;
  std::uint64_t mode;
};

// Test names must be unique within a suite, so no pair of id and mode may be listed twice; {39, 0}
// becomes id39_mode0.
std::string pose_name(const ::testing::TestParamInfo<pose_case>& info) {
  return "id" + std::to_string(info.param.id) + "_mode" + std::to_string(info.param.mode);
}

class PoseJacobian : public ::testing::TestWithParam<pose_case> {
 protected:
  // Filled by SetUp, which gtest runs on a fresh fixture before each test body.
  double R[9];
  const double t[3] = {0.4, -0.2, 1.3};
  // With the pose above, the point lies at a depth of around 6, so the projection is smooth across
  // the difference steps.
  const double X[3] = {0.7, -0.4, 5.0};
  const camera_intrinsics k{1100.0, 320.0, 250.0, 1.05};

  void SetUp() override {
    const double w[3] = {0.1, -0.3, 0.2};
    rodrigues(w, R);
  }
};

TEST_P(PoseJacobian, EuclideanAnalyticMatchesCentralDifferences) {
  const sba_euclidean_camera c(R, t, k, GetParam().id, GetParam().mode);
  expect_jacobian_matches<sba_euclidean_model>(c, GetParam().id, k, X, 1.0, 1e-5);
}

TEST_P(PoseJacobian, CalibratedAnalyticMatchesCentralDifferencesWithLongTranslation) {
  // Its length is about 6.87. The calibrated record keeps that length beside the angles, so an
  // angle column that lacked the length factor would fail here, while a unit translation would
  // hide it.
  const double long_t[3] = {2.0, -1.0, 6.5};  // norm far from 1
  const sba_calibrated_camera c(R, long_t, k, GetParam().id, GetParam().mode);
  // Weight 2 rather than 1 exposes a row that leaves the weight out.
  expect_jacobian_matches<sba_calibrated_model>(c, GetParam().id, k, X, 2.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(IdsAndGauges, PoseJacobian,
                         ::testing::Values(pose_case{39, 0}, pose_case{39, 1}, pose_case{39, 2},
                                           pose_case{9, 0}, pose_case{9, 1}, pose_case{9, 2},
                                           pose_case{7, 0}, pose_case{7, 1}, pose_case{7, 2},
                                           pose_case{1, 2}, pose_case{3, 1}, pose_case{5, 2},
                                           pose_case{36, 2}),
                         pose_name);

struct projective_case {
  const char* name;
  std::uint64_t mode;
  // Squared Huber threshold: 4.0 bends residuals longer than 2, and INFINITY leaves them all
  // plain.
  double sigma2;
};

class ProjectiveJacobian : public ::testing::TestWithParam<projective_case> {};

TEST_P(ProjectiveJacobian, AnalyticMatchesCentralDifferences) {
  const double intrinsics[4] = {900.0, 300.0, 200.0, 1.1};
  // Not a rotation: the rows are neither orthogonal nor of unit length, so all nine entries matter
  // separately.
  const double M[9] = {0.9, 0.1, -0.2, -0.05, 1.1, 0.1, 0.02, -0.03, 1.0};
  const double t[3] = {0.3, -0.1, 2.0};
  const sba_projective_entry entry{sba_projective_camera(intrinsics, M, t, GetParam().mode),
                                   GetParam().sigma2};
  const double X[3] = {0.5, 0.2, 4.0};
  // The shared intrinsics are empty because this camera was built with its own.
  expect_jacobian_matches<sba_projective_model>(entry, 39, {}, X, 1.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(ModesAndHuber, ProjectiveJacobian,
                         ::testing::Values(projective_case{"fixed_plain", 0, INFINITY},
                                           projective_case{"free_plain", 1, INFINITY},
                                           projective_case{"fixed_huber", 0, 4.0},
                                           projective_case{"free_huber", 1, 4.0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TranslationDirection, AxisAndPlaneValues) {
  const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const camera_intrinsics k{1000, 0, 0, 1};
  const double down[3] = {0.0, 0.0, -2.0};
  const sba_euclidean_camera e(R, down, k, 39, 1);
  // This literal is pi/2 rounded to 13 decimals, about 3.4e-15 away from the nearest double. The
  // comparison is exact, so writing M_PI / 2 here would fail.
  EXPECT_EQ(e.direction[0], -1.5707963267949);
  EXPECT_EQ(e.direction[1], 0.0);
  // In mode 1 the Euclidean record scales the translation to unit length, so -2 becomes -1; the
  // calibrated record below stores the 2 separately.
  EXPECT_EQ(e.t[2], -1.0);
  const sba_calibrated_camera c(R, down, k, 39, 1);
  EXPECT_EQ(c.elevation, -1.5707963267949);
  EXPECT_EQ(c.translation_norm, 2.0);
  // The projective record takes pi/2 itself.
  const double intrinsics[4] = {1000, 0, 0, 1};
  const sba_projective_camera p(intrinsics, R, down, 1);
  EXPECT_EQ(p.elevation, -M_PI / 2);
  const double flat[3] = {3.0, 4.0, 0.0};
  const sba_projective_camera q(intrinsics, R, flat, 1);
  EXPECT_EQ(q.elevation, 0.0);
  EXPECT_EQ(q.azimuth, std::atan2(4.0, 3.0));
  EXPECT_EQ(q.norm, 5.0);

  // Unpacking gives the translation back, at the record's length.
  sba_euclidean_camera back = e;
  double block[5];
  sba_euclidean_model::pack_camera(e, block);
  sba_euclidean_model::unpack_camera(back, k, block);
  // The cosine of the rounded angle is about 3e-15 rather than zero, hence a tolerance.
  EXPECT_NEAR(back.t[0], 0.0, 1e-12);
  EXPECT_NEAR(back.t[2], -1.0, 1e-12);
  sba_calibrated_camera cb = c;
  sba_calibrated_model::pack_camera(c, block);
  sba_calibrated_model::unpack_camera(cb, k, block);
  EXPECT_NEAR(std::hypot(cb.translation[0], cb.translation[1], cb.translation[2]), 2.0, 1e-12);
}

// Beyond the threshold, the squared residual r^2 becomes 2 sigma |r| - sigma^2. At |r| = 3 sigma
// that is 5 sigma^2: with sigma = 2, 36 drops to 20.
TEST(HuberResidual, FactorOneAtThresholdAndFiveSigmaSquaredAtThreeSigma) {
  const double intrinsics[4] = {1.0, 0.0, 0.0, 1.0};
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double t[3] = {0, 0, 0};
  const sba_projective_camera cam(intrinsics, I, t, 0);
  const double sigma = 2.0;
  const double X[3] = {0.0, 0.0, 1.0};  // projects to (0, 0)
  double r[2];
  // The residual is projection minus observation, so observing -2 gives +2.
  const double at_sigma[2] = {-sigma, 0.0};
  cam.robust_residual(X, at_sigma, sigma * sigma, r);
  EXPECT_DOUBLE_EQ(r[0], sigma);
  const double at_three[2] = {0.0, -3.0 * sigma};
  cam.robust_residual(X, at_three, sigma * sigma, r);
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1], 5.0 * sigma * sigma, 1e-12);
  // A zero threshold leaves the residual plain rather than zero.
  cam.robust_residual(X, at_three, 0.0, r);
  // Put into the Huber formula, a zero threshold would give 0 and silence the observation; the
  // plain value 6 is expected.
  EXPECT_EQ(r[1], 3.0 * sigma);
}

// The derivative of the Huber factor divides by the square root of 2 sigma |r| - sigma^2, which is
// zero at sigma = 0, so this case needs its own branch to stay finite.
TEST(HuberResidual, ZeroThresholdGivesAFiniteJacobian) {
  const double intrinsics[4] = {800.0, 0.0, 0.0, 1.0};
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double t[3] = {0.1, 0, 1};
  const sba_projective_entry entry{sba_projective_camera(intrinsics, I, t, 1), 0.0};
  const double X[3] = {0.2, 0.1, 3.0};
  // The point projects to (60, 20), so the residual (55, 13) lies well beyond the zero threshold.
  const double observed[2] = {5.0, 7.0};
  // Two rows each, one per image coordinate: 11 camera columns and 3 point columns.
  double jc[22], jp[6];
  sba_projective_model::observation_jacobian(entry, 39, X, observed, 1.0, nullptr, 0, jc, jp);
  for (double v : jc) EXPECT_TRUE(std::isfinite(v));
  for (double v : jp) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace solvix::optim
