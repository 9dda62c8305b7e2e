/*
 * Tests three pieces of two-view geometry on synthetic cameras: splitting an essential matrix into
 * poses, finding the epipoles of a fundamental matrix, and building a fundamental matrix from two
 * camera matrices. Each test starts from known rotations and translations, forms the matrix from
 * them, and checks the result against that truth or against the equations it must satisfy. The
 * solvers take row-major arrays while Eigen stores by column, so matrices pass through row_major
 * and from_row_major on the way in and out.
 */
#include "solvix/twoview/e_matrix_decompose.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "tests/twoview/two_view_scene.h"

#include <gtest/gtest.h>

#include <random>

namespace solvix {
namespace {

using test::cross_matrix;
using test::from_row_major;
using test::row_major;

constexpr double kTight = 1e-12;

TEST(EMatrixDecompose, OneOfTheFourPosesIsTheTruthAndTheInvariantsHold) {
  std::mt19937 rng(7);
  // allocate() comes before the first solve, and the one instance then serves all trials, so
  // results must not depend on the previous solve.
  e_matrix_decompose d;
  d.allocate();
  ASSERT_EQ(d.error, 0);
  int negated_twists = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const Eigen::Matrix3d r = test::random_rotation(M_PI / 2, rng);
    const Eigen::Vector3d t = test::random_unit(rng);
    // Any non-zero scale and sign of E gives the same poses.
    const double scale = (trial % 2 ? -1.0 : 1.0) * (0.1 + trial);
    const auto e = row_major(scale * cross_matrix(t) * r);
    d.solve(e.data());
    ASSERT_EQ(d.error, 0);
    const Eigen::Matrix3d ra = from_row_major(d.rotation_a), rb = from_row_major(d.rotation_b);
    const Eigen::Vector3d dt(d.translation), q(d.twist);
    EXPECT_NEAR(ra.determinant(), 1.0, kTight);
    EXPECT_NEAR(rb.determinant(), 1.0, kTight);
    EXPECT_NEAR((ra.transpose() * ra - Eigen::Matrix3d::Identity()).norm(), 0.0, 1e-12);
    EXPECT_NEAR(dt.norm(), 1.0, kTight);
    // The twist is the translation direction seen through the first rotation, Raᵀ t, and must
    // agree with it in sign too.
    EXPECT_LT((q - ra.transpose() * dt).norm(), 1e-12);

    // The four poses are two rotations, each with the translation taken with either sign. E does
    // not carry the length of t, so t is drawn as a unit vector and can be compared directly.
    bool found = false;
    for (const Eigen::Matrix3d* cand : {&ra, &rb})
      for (const double sign : {1.0, -1.0})
        found |= (*cand - r).norm() < 1e-10 && (sign * dt - t).norm() < 1e-10;
    EXPECT_TRUE(found) << "trial " << trial;

    // Both LAPACK sign patterns of L and N are met over the trials.
    Eigen::Matrix3d l = Eigen::Map<const Eigen::Matrix<double, 3, 3>>(d.work.data());
    // A matrix and its transpose have the same determinant, so the storage order of the work array
    // does not matter here.
    negated_twists += l.determinant() < 0 ? 1 : 0;
  }
  EXPECT_GT(negated_twists, 0);
}

struct epipole_mode {
  int mode;
  bool right, left;
};

class EpipoleModes : public ::testing::TestWithParam<epipole_mode> {};

TEST_P(EpipoleModes, StoresOnlyTheAskedEpipoles) {
  const auto [mode, right, left] = GetParam();
  std::mt19937 rng(11);
  const Eigen::Matrix3d r = test::random_rotation(0.5, rng);
  const Eigen::Vector3d t = test::random_unit(rng);
  const Eigen::Matrix3d f = cross_matrix(t) * r;
  f_matrix_epipole_solver s;
  s.allocate();
  ASSERT_EQ(s.error, 0);
  // A unit vector cannot contain a 7, so sevens left after the solve show that an epipole was not
  // written.
  for (double& v : s.right_epipole) v = 7.0;
  for (double& v : s.left_epipole) v = 7.0;
  const auto fv = row_major(f);
  s.solve(fv.data(), mode);
  ASSERT_EQ(s.error, 0);
  const Eigen::Vector3d e(s.right_epipole), e2(s.left_epipole);
  if (right) {
    EXPECT_NEAR(e.norm(), 1.0, kTight);
    EXPECT_LT((f * e).norm(), 1e-12);
    // The right epipole of [t]x R is R^T t up to sign: camera 2's centre in view 1.
    EXPECT_NEAR(std::abs(e.dot(r.transpose() * t)), 1.0, 1e-12);
  } else {
    EXPECT_EQ(e, Eigen::Vector3d(7, 7, 7));
  }
  if (left) {
    EXPECT_NEAR(e2.norm(), 1.0, kTight);
    EXPECT_LT((f.transpose() * e2).norm(), 1e-12);
    // The left epipole is t itself up to sign, because tᵀ [t]x is zero.
    EXPECT_NEAR(std::abs(e2.dot(t)), 1.0, 1e-12);
  } else {
    EXPECT_EQ(e2, Eigen::Vector3d(7, 7, 7));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EpipoleModes,
                         ::testing::Values(epipole_mode{0, true, false}, epipole_mode{1, false, true},
                                           epipole_mode{2, true, true},
                                           epipole_mode{3, false, false}),
                         [](const auto& param_info) { return "mode" + std::to_string(param_info.param.mode); });

TEST(FundamentalFromCameras, IsTheUnitNormFundamentalOfThePair) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 20; ++trial) {
    // General cameras: P = K [R | t] for both, first not at the origin.
    const Eigen::Matrix3d r1 = test::random_rotation(1.0, rng), r2 = test::random_rotation(1.0, rng);
    const Eigen::Vector3d t1 = test::random_unit(rng), t2 = 2.0 * test::random_unit(rng);
    test::intrinsics4 k1{800, 320, 240, 1.0}, k2{1000, 300, 200, 1.1};
    // Each camera is passed in two parts, the left 3x3 block K R and the last column K t.
    const Eigen::Matrix3d m1 = k1.matrix() * r1, m2 = k2.matrix() * r2;
    const Eigen::Vector3d q1 = k1.matrix() * t1, q2 = k2.matrix() * t2;
    const auto m1v = row_major(m1), m2v = row_major(m2);
    double f[9];
    fundamental_from_cameras(m1v.data(), q1.data(), m2v.data(), q2.data(), f);
    const Eigen::Matrix3d fm = from_row_major(f);
    EXPECT_NEAR(fm.norm(), 1.0, kTight);
    // Points in front of both project to matching pixels.
    for (int i = 0; i < 10; ++i) {
      const Eigen::Vector3d x = test::random_unit(rng) * 3.0;
      const Eigen::Vector3d p1 = m1 * x + q1, p2 = m2 * x + q2;
      const Eigen::Vector3d h1 = p1 / p1.z(), h2 = p2 / p2.z();
      // The epipolar constraint h2ᵀ F h1 = 0, divided by both lengths because pixel coordinates in
      // the hundreds would otherwise scale the rounding error.
      EXPECT_NEAR(h2.dot(fm * h1) / (h1.norm() * h2.norm()), 0.0, 1e-14);
    }
  }
}

TEST(FundamentalFromCameras, IdenticalCamerasLeaveTheOutputUntouched) {
  // Identical cameras have no baseline, so their fundamental matrix would be zero and could not be
  // brought to unit norm.
  const double m[9] = {1, 0.1, 0, 0, 1, 0, 0.2, 0, 1}, t[3] = {0.5, -1, 2};
  double f[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  fundamental_from_cameras(m, t, m, t, f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], i + 1.0);
}

}  // namespace
}  // namespace solvix
