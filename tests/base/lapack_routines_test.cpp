// Each LAPACK routine the vision library calls, through our prototypes, against
// known answers or Eigen. Workspaces come from the LWORK = -1 query, so these
// also show that the queried length is accepted.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"

namespace {

using solvix::math::query_workspace;
using ColMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;

// An absolute bound, suited to the small matrices here, whose entries are of order one.
constexpr double kTight = 1e-12;

// The fixed seed makes a failure repeatable. Entries are drawn column by column, so changing the
// loop order would change the matrix.
ColMatrix random_matrix(int rows, int cols, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  ColMatrix a(rows, cols);
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) a(i, j) = uniform(rng);
  return a;
}

struct SvdShape {
  int m;
  int n;
};

void PrintTo(const SvdShape& s, std::ostream* os) { *os << s.m << "x" << s.n; }

class DgesvdTest : public ::testing::TestWithParam<SvdShape> {};

TEST_P(DgesvdTest, FactorsRebuildTheMatrix) {
  const auto [m, n] = GetParam();
  // The seed differs for each shape listed below, for example 11*5 + 3 = 58 for 5x3 and 38 for
  // 3x5.
  const ColMatrix original = random_matrix(m, n, 11u * m + n);
  ColMatrix a = original;
  const int k = std::min(m, n);
  std::vector<double> s(k);
  ColMatrix u(m, m), vt(n, n);
  const char all = 'A';

  // With LWORK = -1 the routine only reports a size and leaves the matrix alone, so the real call
  // can use the same arguments without reloading it.
  const auto query = query_workspace([&](double* work, const int* lwork, int* info) {
    dgesvd_(&all, &all, &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work, lwork,
            info, 1, 1);
  });
  ASSERT_EQ(query.info, 0);
  std::vector<double> work(query.lwork);
  // -99 is no INFO this routine returns, so a call that never writes it fails the check.
  int info = -99;
  // This call destroys the contents of a, which is why the checks below use the saved original.
  dgesvd_(&all, &all, &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work.data(),
          &query.lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);

  // Sigma has the shape of the matrix, not k x k: for 5x3 the three values sit on the diagonal
  // above two zero rows.
  ColMatrix sigma = ColMatrix::Zero(m, n);
  for (int i = 0; i < k; ++i) sigma(i, i) = s[i];
  EXPECT_LE((u * sigma * vt - original).cwiseAbs().maxCoeff(), kTight);
  EXPECT_LE((u.transpose() * u - ColMatrix::Identity(m, m)).cwiseAbs().maxCoeff(), kTight);
  EXPECT_LE((vt * vt.transpose() - ColMatrix::Identity(n, n)).cwiseAbs().maxCoeff(), kTight);
  // Sorted when read backwards means descending. The last value is then the smallest, so checking
  // it alone shows that none is negative.
  EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
  EXPECT_GE(s.back(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DgesvdTest,
                         ::testing::Values(SvdShape{5, 3}, SvdShape{3, 5}, SvdShape{4, 4},
                                           SvdShape{9, 9}),
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.m) + "x" +
                                  std::to_string(param_info.param.n);
                         });

TEST(Dgeev, CompanionMatrixGivesThePolynomialRoots) {
  // (x-1)(x-2)(x^2+1) = x^4 - 3x^3 + 3x^2 - 3x + 2
  const int n = 4;
  const double coefficients[4] = {-3.0, 3.0, -3.0, 2.0};  // x^3 .. x^0
  ColMatrix a = ColMatrix::Zero(n, n);
  // The top row becomes 3, -3, 3, -2. With ones below the diagonal, the characteristic polynomial
  // is the one above, so its roots are the eigenvalues.
  for (int j = 0; j < n; ++j) a(0, j) = -coefficients[j];
  for (int i = 1; i < n; ++i) a(i, i - 1) = 1.0;
  const ColMatrix original = a;

  std::vector<double> wr(n), wi(n);
  ColMatrix vr(n, n);
  double unused = 0.0;
  // VL is not referenced with JOBVL = 'N', but its leading dimension must still be at least 1.
  const int one = 1;
  const char no = 'N', yes = 'V';
  const auto query = query_workspace([&](double* work, const int* lwork, int* info) {
    dgeev_(&no, &yes, &n, a.data(), &n, wr.data(), wi.data(), &unused, &one, vr.data(), &n, work,
           lwork, info, 1, 1);
  });
  ASSERT_EQ(query.info, 0);
  std::vector<double> work(query.lwork);
  int info = -99;
  dgeev_(&no, &yes, &n, a.data(), &n, wr.data(), wi.data(), &unused, &one, vr.data(), &n,
         work.data(), &query.lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);

  std::vector<std::complex<double>> roots;
  for (int i = 0; i < n; ++i) roots.emplace_back(wr[i], wi[i]);
  const std::complex<double> expected[4] = {{1, 0}, {2, 0}, {0, 1}, {0, -1}};
  // Eigenvalues come back in no promised order, so each root is searched for instead of compared
  // by index.
  for (const auto& root : expected) {
    const bool found = std::any_of(roots.begin(), roots.end(), [&](const auto& r) {
      return std::abs(r - root) < 1e-10;
    });
    EXPECT_TRUE(found) << "root " << root.real() << " + " << root.imag() << "i";
  }
  // A real eigenvalue's column of VR is its eigenvector.
  for (int i = 0; i < n; ++i) {
    // A complex pair spreads one eigenvector over two columns, real part and imaginary part, so
    // those columns fail this check on their own.
    if (wi[i] != 0.0) continue;
    const Eigen::VectorXd v = vr.col(i);
    EXPECT_LE((original * v - wr[i] * v).cwiseAbs().maxCoeff(), 1e-10);
  }
}

// The path graph's Laplacian-like matrix tridiag(-1, 2, -1) has eigenvalues
// 2 - 2 cos(k pi / (n + 1)), k = 1..n.
std::vector<double> tridiagonal_eigenvalues(int n) {
  std::vector<double> values;
  // For n = 2 this gives 2 - 2 cos(pi/3) = 1 and 2 - 2 cos(2 pi/3) = 3, the eigenvalues of [[2,
  // -1], [-1, 2]].
  for (int k = 1; k <= n; ++k) values.push_back(2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1)));
  std::sort(values.begin(), values.end());
  return values;
}

ColMatrix tridiagonal(int n) {
  ColMatrix a = ColMatrix::Zero(n, n);
  for (int i = 0; i < n; ++i) {
    a(i, i) = 2.0;
    if (i + 1 < n) a(i, i + 1) = a(i + 1, i) = -1.0;
  }
  return a;
}

TEST(Dsyev, KnownEigenvaluesAndEigenvectors) {
  const int n = 6;
  const ColMatrix original = tridiagonal(n);
  ColMatrix a = original;
  std::vector<double> w(n);
  const char vectors = 'V', upper = 'U';
  const auto query = query_workspace([&](double* work, const int* lwork, int* info) {
    dsyev_(&vectors, &upper, &n, a.data(), &n, w.data(), work, lwork, info, 1, 1);
  });
  ASSERT_EQ(query.info, 0);
  std::vector<double> work(query.lwork);
  int info = -99;
  dsyev_(&vectors, &upper, &n, a.data(), &n, w.data(), work.data(), &query.lwork, &info, 1, 1);
  ASSERT_EQ(info, 0);

  const auto expected = tridiagonal_eigenvalues(n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(w[i], expected[i], kTight);  // ascending
    // DSYEV has replaced a with the eigenvectors, one per column.
    const Eigen::VectorXd v = a.col(i);
    EXPECT_LE((original * v - w[i] * v).cwiseAbs().maxCoeff(), kTight);
    EXPECT_NEAR(v.norm(), 1.0, kTight);
  }
}

TEST(Dspev, PackedUpperStorageGivesTheSameEigenvalues) {
  const int n = 6;
  const ColMatrix full = tridiagonal(n);
  // Entry (i, j) lands at i + j(j + 1)/2, so (1, 2) is element 4. The order of 6 gives 21 values.
  std::vector<double> packed;  // upper triangle, column by column
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) packed.push_back(full(i, j));
  // DSPEV takes no LWORK and so has no size query; it needs a fixed 3n doubles.
  std::vector<double> w(n), work(3 * n);
  ColMatrix z(n, n);
  const char vectors = 'V', upper = 'U';
  int info = -99;
  dspev_(&vectors, &upper, &n, packed.data(), w.data(), z.data(), &n, work.data(), &info, 1, 1);
  ASSERT_EQ(info, 0);

  const auto expected = tridiagonal_eigenvalues(n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(w[i], expected[i], kTight);
    const Eigen::VectorXd v = z.col(i);
    EXPECT_LE((full * v - w[i] * v).cwiseAbs().maxCoeff(), kTight);
  }
}

TEST(Dgelss, RankDeficientSystemGivesTheMinimumNormSolution) {
  const int m = 7, n = 5, rank = 3, nrhs = 1;
  // A 7x3 matrix times a 3x5 one has rank 3 at most, so many vectors fit equally well. Only the
  // one of minimum norm is unique, which makes the comparison with Eigen's answer meaningful.
  const ColMatrix original = random_matrix(m, rank, 3) * random_matrix(rank, n, 4);
  const Eigen::VectorXd rhs = random_matrix(m, 1, 5);
  const Eigen::VectorXd oracle = original.completeOrthogonalDecomposition().solve(rhs);

  ColMatrix a = original;
  // B holds the 7 right-hand values on entry and the 5 unknowns in its first elements on return.
  std::vector<double> b(rhs.data(), rhs.data() + m);  // LDB = max(m, n)
  std::vector<double> s(n);
  // Singular values up to rcond times the largest count as zero. Rounding leaves the two that
  // should vanish far below 1e-10, so the rank found is 3.
  const double rcond = 1e-10;
  int found_rank = -1;
  const auto query = query_workspace([&](double* work, const int* lwork, int* info) {
    dgelss_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s.data(), &rcond, &found_rank, work, lwork,
            info);
  });
  ASSERT_EQ(query.info, 0);
  std::vector<double> work(query.lwork);
  int info = -99;
  dgelss_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s.data(), &rcond, &found_rank, work.data(),
          &query.lwork, &info);
  ASSERT_EQ(info, 0);
  EXPECT_EQ(found_rank, rank);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], oracle(i), 1e-10) << "x[" << i << "]";
}

TEST(Dgesv, SolvesAgainstAKnownSolution) {
  const int n = 5, nrhs = 2;
  ColMatrix a = random_matrix(n, n, 21) + 3.0 * ColMatrix::Identity(n, n);
  const ColMatrix x = random_matrix(n, nrhs, 22);
  ColMatrix b = a * x;
  std::vector<int> pivots(n);
  int info = -99;
  // Overwrites a with its LU factors and b with the solution, so b is compared with x directly.
  dgesv_(&n, &nrhs, a.data(), &n, pivots.data(), b.data(), &n, &info);
  ASSERT_EQ(info, 0);
  EXPECT_LE((b - x).cwiseAbs().maxCoeff(), kTight);
}

// The 4x4 symmetric inverse of the self-calibration engine: row-major upper
// triangle = column-major lower triangle, uplo "L".
TEST(DpotrfDpotri, InverseTimesMatrixIsIdentity) {
  const int n = 4;
  const ColMatrix g = random_matrix(n, n, 31);
  // g times its transpose has no negative eigenvalue; adding 0.5 to the diagonal lifts them all to
  // at least 0.5, so the factorization must succeed.
  const ColMatrix spd = g * g.transpose() + 0.5 * ColMatrix::Identity(n, n);
  ColMatrix a = spd;
  const char lower = 'L';
  int info = -99;
  dpotrf_(&lower, &n, a.data(), &n, &info, 1);
  ASSERT_EQ(info, 0);
  // DPOTRI works from the Cholesky factor that DPOTRF left in a, so the order of the two calls
  // matters.
  dpotri_(&lower, &n, a.data(), &n, &info, 1);
  ASSERT_EQ(info, 0);
  // Only the lower triangle holds the inverse. The upper one still has the input's values and must
  // be mirrored before the product.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) a(i, j) = a(j, i);
  EXPECT_LE((spd * a - ColMatrix::Identity(n, n)).cwiseAbs().maxCoeff(), kTight);
}

TEST(DpotrfDpotri, IndefiniteMatrixReportsItsFailingMinor) {
  const int n = 3;
  ColMatrix a = ColMatrix::Identity(n, n);
  // The leading minors are 1, 1 and -1, so the third fails. A positive INFO gives that order,
  // unlike the negative ones for bad arguments.
  a(2, 2) = -1.0;
  const char lower = 'L';
  int info = -99;
  dpotrf_(&lower, &n, a.data(), &n, &info, 1);
  EXPECT_EQ(info, 3);
}

}  // namespace
