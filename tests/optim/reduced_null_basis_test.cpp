// The reduced camera system with a known null basis: a singular S whose
// null space is spanned by one unit vector per block, as when every free
// camera's scale is free. The factored answer must be the minimum-norm one
// the SVD gives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <Eigen/Dense>

#include "solvix/optim/reduced_camera_system.h"

namespace {

using solvix::optim::reduced_camera_system;
using solvix::optim::reduced_null_basis;
using solvix::optim::reduced_system_workspace;

// S = P A P with P the projector off the blocks' null vectors, A random SPD
// of order 3 blocks x 4: rank 12 - 3.
struct Singular {
  Eigen::MatrixXd S;
  std::vector<double> z;  // three unit 4-vectors
  std::vector<std::size_t> offsets{0, 4, 8};
};

Singular singular_system(double scale) {
  Singular s;
  const int n = 12;
  Eigen::MatrixXd B = Eigen::MatrixXd::Random(n, n);
  const Eigen::MatrixXd A = scale * (B * B.transpose() + Eigen::MatrixXd::Identity(n, n));
  Eigen::MatrixXd Z = Eigen::MatrixXd::Zero(n, 3);
  for (int k = 0; k < 3; ++k) {
    const Eigen::Vector4d v = Eigen::Vector4d::Random().normalized();
    Z.block<4, 1>(4 * k, k) = v;
    for (int i = 0; i < 4; ++i) s.z.push_back(v(i));
  }
  const Eigen::MatrixXd P = Eigen::MatrixXd::Identity(n, n) - Z * Z.transpose();
  s.S = P * A * P;
  s.S = 0.5 * (s.S + s.S.transpose());
  return s;
}

void load(reduced_camera_system& sys, const Eigen::MatrixXd& S) {
  const int n = static_cast<int>(S.rows());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) sys.matrix()[i * n + j] = S(i, j);
}

TEST(ReducedNullBasis, GivesTheMinimumNormSolutionByACholeskyFactor) {
  for (const double scale : {1.0, 1e6}) {
    const Singular s = singular_system(scale);
    const int n = 12;
    reduced_system_workspace work;
    work.allocate(n);
    reduced_camera_system with, without;
    with.allocate(n);
    without.allocate(n);
    load(with, s.S);
    load(without, s.S);
    const reduced_null_basis basis{s.z.data(), s.offsets.data(), 3, 4};
    ASSERT_TRUE(with.factor(work, &basis));
    ASSERT_TRUE(without.factor(work));
    EXPECT_EQ(with.used(), reduced_camera_system::method::cholesky);
    EXPECT_EQ(without.used(), reduced_camera_system::method::svd);
    EXPECT_EQ(with.rank(), n - 3);

    const Eigen::VectorXd r = Eigen::VectorXd::Random(n);
    Eigen::VectorXd a = r, b = r;
    ASSERT_EQ(with.solve(a.data(), a.data(), work), reduced_camera_system::solve_status::ok);
    ASSERT_EQ(without.solve(b.data(), b.data(), work), reduced_camera_system::solve_status::ok);
    EXPECT_EQ(without.rank(), n - 3);
    const Eigen::VectorXd oracle = s.S.completeOrthogonalDecomposition().pseudoInverse() * r;
    EXPECT_LT((a - oracle).norm(), 1e-11 * oracle.norm()) << scale;
    EXPECT_LT((a - b).norm(), 1e-9 * oracle.norm()) << scale;
    // Repeated solves reuse the factor and the basis.
    Eigen::VectorXd again = r;
    with.solve(again.data(), again.data(), work);
    EXPECT_EQ(again, a);
  }
}

TEST(ReducedNullBasis, AWrongBasisFallsBackToTheSvdOfSItself) {
  // A basis that misses the null space leaves S + Z Z^T singular.
  Singular s = singular_system(1.0);
  const int n = 12;
  // Unit vectors at each block's second unknown, which S does not annul.
  std::vector<double> wrong(s.z.size(), 0.0);
  for (std::size_t k = 0; k < 3; ++k) wrong[4 * k + 1] = 1.0;
  // Make e_0, e_4, e_8 true null vectors too: remove their rows and columns.
  for (int k = 0; k < 3; ++k) {
    s.S.row(4 * k).setZero();
    s.S.col(4 * k).setZero();
  }
  reduced_system_workspace work;
  work.allocate(n);
  reduced_camera_system sys;
  sys.allocate(n);
  load(sys, s.S);
  const reduced_null_basis basis{wrong.data(), s.offsets.data(), 3, 4};
  ASSERT_TRUE(sys.factor(work, &basis));
  EXPECT_EQ(sys.used(), reduced_camera_system::method::svd);
  const Eigen::VectorXd r = Eigen::VectorXd::Random(n);
  Eigen::VectorXd x = r;
  ASSERT_EQ(sys.solve(x.data(), x.data(), work), reduced_camera_system::solve_status::ok);
  const Eigen::VectorXd oracle = s.S.completeOrthogonalDecomposition().pseudoInverse() * r;
  EXPECT_LT((x - oracle).norm(), 1e-8 * oracle.norm());
}

TEST(ReducedNullBasis, ABasisPastTheSystemIsRefused) {
  const Singular s = singular_system(1.0);
  reduced_system_workspace work;
  work.allocate(12);
  reduced_camera_system sys;
  sys.allocate(12);
  load(sys, s.S);
  const std::vector<std::size_t> offsets = {0, 4, 9};
  const reduced_null_basis basis{s.z.data(), offsets.data(), 3, 4};
  EXPECT_THROW(sys.factor(work, &basis), std::invalid_argument);
}

TEST(ReducedNullBasis, AnIndefiniteSystemTakesTheLdltFactorWithTheBasis) {
  // S = P A P with A symmetric indefinite: S + Z Z^T has no Cholesky factor.
  Singular s = singular_system(1.0);
  const int n = 12;
  Eigen::MatrixXd Z = Eigen::MatrixXd::Zero(n, 3);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 4; ++i) Z(4 * k + i, k) = s.z[4 * k + i];
  const Eigen::MatrixXd P = Eigen::MatrixXd::Identity(n, n) - Z * Z.transpose();
  Eigen::MatrixXd A = s.S;
  A(0, 0) -= 40.0;
  A(5, 5) -= 35.0;
  s.S = P * A * P;
  s.S = 0.5 * (s.S + s.S.transpose());
  reduced_system_workspace work;
  work.allocate(n);
  reduced_camera_system sys;
  sys.allocate(n);
  load(sys, s.S);
  const reduced_null_basis basis{s.z.data(), s.offsets.data(), 3, 4};
  ASSERT_TRUE(sys.factor(work, &basis));
  ASSERT_EQ(sys.used(), reduced_camera_system::method::bunch_kaufman);
  EXPECT_EQ(sys.rank(), n - 3);
  const Eigen::VectorXd r = Eigen::VectorXd::Random(n);
  Eigen::VectorXd x = r;
  ASSERT_EQ(sys.solve(x.data(), x.data(), work), reduced_camera_system::solve_status::ok);
  const Eigen::VectorXd oracle = s.S.completeOrthogonalDecomposition().pseudoInverse() * r;
  EXPECT_LT((x - oracle).norm(), 1e-10 * oracle.norm());
}

}  // namespace
