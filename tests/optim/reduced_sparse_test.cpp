// The reduced camera system held by its pattern against the dense one: the
// same matrix gives the same step to 1e-10 (relative) on banded and dense
// patterns, with or without a known null basis, and a rank-deficient matrix,
// which the sparse Cholesky rejects, still goes to the dense Bunch-Kaufman /
// SVD fallbacks with the same answer and rank.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "solvix/math/blas_runtime.h"
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_argument_check.h"
#include "solvix/optim/reduced_camera_system.h"

namespace {

using solvix::optim::reduced_camera_system;
using solvix::optim::reduced_null_basis;
using solvix::optim::reduced_pattern;
using solvix::optim::reduced_system_workspace;
using method = reduced_camera_system::method;

constexpr int kBlock = 7;  // unknowns per camera
constexpr double kSameStep = 1e-10;

// Blocks b <= b' coupled when |b - b'| <= reach; the pattern lists every
// coupled block whole and the upper part of the diagonal ones.
reduced_pattern band_pattern(int blocks, int reach) {
  reduced_pattern p;
  p.column_start.push_back(0);
  for (int cb = 0; cb < blocks; ++cb)
    for (int a = 0; a < kBlock; ++a) {
      const int j = cb * kBlock + a;
      for (int rb = std::max(0, cb - reach); rb <= cb; ++rb)
        for (int i = rb * kBlock; i < (rb == cb ? j + 1 : (rb + 1) * kBlock); ++i)
          p.row_index.push_back(i);
      p.column_start.push_back(static_cast<int>(p.row_index.size()));
    }
  return p;
}

// Sum of rank-3 terms, each on a run of at most reach + 1 consecutive
// blocks (so inside the band), plus `ridge` on the diagonal; `terms` small
// makes it singular.
Eigen::MatrixXd band_matrix(int blocks, int reach, int terms, double ridge, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g;
  const int n = blocks * kBlock;
  Eigen::MatrixXd s = ridge * Eigen::MatrixXd::Identity(n, n);
  for (int t = 0; t < terms; ++t) {
    const int first = t % blocks;
    const int last = std::min(blocks - 1, first + reach);
    Eigen::MatrixXd w = Eigen::MatrixXd::Zero(n, 3);
    for (int i = first * kBlock; i < (last + 1) * kBlock; ++i)
      for (int k = 0; k < 3; ++k) w(i, k) = g(rng);
    s += w * w.transpose();
  }
  return s;
}

void load_dense(reduced_camera_system& sys, const Eigen::MatrixXd& s) {
  const int n = static_cast<int>(s.rows());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) sys.matrix()[i * n + j] = s(i, j);
}

void load_sparse(reduced_camera_system& sys, const Eigen::MatrixXd& s) {
  const reduced_pattern& p = sys.pattern();
  for (int j = 0; j + 1 < static_cast<int>(p.column_start.size()); ++j)
    for (int k = p.column_start[j]; k < p.column_start[j + 1]; ++k)
      sys.sparse_values()[k] = s(p.row_index[k], j);
}

struct band_case {
  const char* name;
  int blocks, reach, terms;
  double ridge;
  method dense_method, sparse_method;
};

void PrintTo(const band_case& c, std::ostream* os) { *os << c.name; }

class ReducedSparse : public ::testing::TestWithParam<band_case> {};

TEST_P(ReducedSparse, GivesTheDenseStep) {
  const band_case& c = GetParam();
  const int n = c.blocks * kBlock;
  // Unknowns of very different scales, as focal lengths and poses are.
  Eigen::VectorXd scales(n);
  for (int i = 0; i < n; ++i) scales(i) = i % kBlock == 0 ? 1e3 : 1.0;
  const Eigen::MatrixXd s =
      scales.asDiagonal() * band_matrix(c.blocks, c.reach, c.terms, c.ridge, 5) * scales.asDiagonal();

  reduced_system_workspace work;
  work.allocate(n);
  reduced_camera_system dense, sparse;
  dense.allocate(n);
  sparse.allocate_sparse(n, band_pattern(c.blocks, c.reach));
  ASSERT_TRUE(sparse.is_sparse());
  load_dense(dense, s);
  load_sparse(sparse, s);
  ASSERT_TRUE(dense.factor(work));
  ASSERT_TRUE(sparse.factor(work));
  EXPECT_EQ(dense.used(), c.dense_method);
  EXPECT_EQ(sparse.used(), c.sparse_method);
  EXPECT_EQ(sparse.rank(), dense.rank());

  std::mt19937 rng(9);
  std::normal_distribution<double> g;
  for (int trial = 0; trial < 2; ++trial) {
    std::vector<double> r(n), zd(n), zs(n);
    for (double& v : r) v = g(rng);
    ASSERT_EQ(dense.solve(r.data(), zd.data(), work), reduced_camera_system::solve_status::ok);
    ASSERT_EQ(sparse.solve(r.data(), zs.data(), work), reduced_camera_system::solve_status::ok);
    const Eigen::Map<const Eigen::VectorXd> d(zd.data(), n), sp(zs.data(), n);
    EXPECT_LE((sp - d).norm(), kSameStep * d.norm()) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ReducedSparse,
    ::testing::Values(
        band_case{"banded", 60, 4, 400, 1e-3, method::cholesky, method::sparse_cholesky},
        band_case{"dense", 20, 19, 200, 1e-3, method::cholesky, method::sparse_cholesky},
        // 90 rank-3 terms on 210 unknowns: rank 180 at most; the sparse
        // Cholesky gives up and the dense fallbacks take over.
        band_case{"rank_deficient", 30, 3, 60, 0.0, method::svd, method::svd}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With a known null basis (one unit vector per block, as for scale-free
// cameras) both factor S plus the basis by Cholesky and give the
// minimum-norm answer.
TEST(ReducedSparseNullBasis, GivesTheDenseMinimumNormStep) {
  const int blocks = 30, reach = 3, n = blocks * kBlock;
  std::mt19937 rng(21);
  std::normal_distribution<double> g;
  std::vector<double> z;
  std::vector<std::size_t> offsets;
  Eigen::MatrixXd projector = Eigen::MatrixXd::Identity(n, n);
  for (int b = 0; b < blocks; ++b) {
    Eigen::VectorXd v(kBlock);
    for (int i = 0; i < kBlock; ++i) v(i) = g(rng);
    v.normalize();
    Eigen::VectorXd full = Eigen::VectorXd::Zero(n);
    full.segment(b * kBlock, kBlock) = v;
    projector -= full * full.transpose();
    for (int i = 0; i < kBlock; ++i) z.push_back(v(i));
    offsets.push_back(static_cast<std::size_t>(b * kBlock));
  }
  Eigen::MatrixXd s = projector * band_matrix(blocks, reach, 300, 1e-2, 3) * projector;
  s = 0.5 * (s + s.transpose());
  const reduced_null_basis basis{z.data(), offsets.data(), offsets.size(), kBlock};

  reduced_system_workspace work;
  work.allocate(n);
  reduced_camera_system dense, sparse;
  dense.allocate(n);
  sparse.allocate_sparse(n, band_pattern(blocks, reach));
  load_dense(dense, s);
  load_sparse(sparse, s);
  ASSERT_TRUE(dense.factor(work, &basis));
  ASSERT_TRUE(sparse.factor(work, &basis));
  EXPECT_EQ(dense.used(), method::cholesky);
  EXPECT_EQ(sparse.used(), method::sparse_cholesky);
  EXPECT_EQ(sparse.rank(), n - blocks);
  std::vector<double> r(n), zd(n), zs(n);
  for (double& v : r) v = g(rng);
  ASSERT_EQ(dense.solve(r.data(), zd.data(), work), reduced_camera_system::solve_status::ok);
  ASSERT_EQ(sparse.solve(r.data(), zs.data(), work), reduced_camera_system::solve_status::ok);
  const Eigen::Map<const Eigen::VectorXd> d(zd.data(), n), sp(zs.data(), n);
  EXPECT_LE((sp - d).norm(), kSameStep * d.norm());
}

// A Cholesky factor that exists is still refused when the condition
// estimate falls below the bound (1000 eps), in either storage; both then
// end at the SVD, as Bunch-Kaufman meets the same bound.
TEST(ReducedSparse, ConditionEstimateDecidesTheCholesky) {
  const int blocks = 5, n = blocks * kBlock;
  std::mt19937 rng(21);
  std::normal_distribution<double> g;
  Eigen::MatrixXd random(n, n);
  for (int i = 0; i < n * n; ++i) random.data()[i] = g(rng);
  const Eigen::MatrixXd q = Eigen::HouseholderQR<Eigen::MatrixXd>(random).householderQ();
  struct condition_case {
    double condition;
    method dense_method, sparse_method;
  };
  for (const condition_case& c : {condition_case{1e10, method::cholesky, method::sparse_cholesky},
                                  condition_case{1e14, method::svd, method::svd}}) {
    Eigen::VectorXd eigenvalues(n);
    for (int i = 0; i < n; ++i) eigenvalues(i) = std::pow(c.condition, -double(i) / (n - 1));
    Eigen::MatrixXd s = q * eigenvalues.asDiagonal() * q.transpose();
    s = (s + s.transpose()).eval() / 2.0;
    ASSERT_EQ(Eigen::LLT<Eigen::MatrixXd>(s).info(), Eigen::Success) << c.condition;

    reduced_system_workspace work;
    work.allocate(n);
    reduced_camera_system dense, sparse;
    dense.allocate(n);
    sparse.allocate_sparse(n, band_pattern(blocks, blocks - 1));
    load_dense(dense, s);
    load_sparse(sparse, s);
    ASSERT_TRUE(dense.factor(work));
    ASSERT_TRUE(sparse.factor(work));
    EXPECT_EQ(dense.used(), c.dense_method) << c.condition;
    EXPECT_EQ(sparse.used(), c.sparse_method) << c.condition;
  }
}

TEST(ReducedSparse, NonFiniteValuesAreRefused) {
  const int blocks = 4, n = blocks * kBlock;
  reduced_system_workspace work;
  work.allocate(n);
  reduced_camera_system sparse;
  sparse.allocate_sparse(n, band_pattern(blocks, 1));
  load_sparse(sparse, band_matrix(blocks, 1, 20, 1.0, 1));
  sparse.sparse_values()[3] = std::nan("");
  EXPECT_FALSE(sparse.factor(work));
}

// A program that links CHOLMOD also links the BLAS layers CHOLMOD asks for;
// they must not take the place of our argument handler and one-thread default.
TEST(ReducedSparseLinkage, ArgumentErrorsAndThreadCountStayOurs) {
  solvix::math::clear_lapack_argument_report();
  const int bad = -1, ld = 1;
  double a = 1.0;
  int info = 0;
  dpotrf_("U", &bad, &a, &ld, &info, 1);
  EXPECT_EQ(info, -2);
  EXPECT_EQ(solvix::math::last_lapack_argument_report().routine, "DPOTRF");
  if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) {
    EXPECT_EQ(solvix::math::blas_thread_count(), 1);
  }
}

}  // namespace
