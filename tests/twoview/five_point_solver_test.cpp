/*
 * Checks the five-point solve from two sides: whole solves on random scenes, and the 10 x 20
 * coefficient matrix on its own. Both rest on the constraints an essential matrix meets, E Eᵀ E −
 * ½ tr(E Eᵀ) E = 0 and det E = 0, which are evaluated directly with Eigen as the reference. A
 * sample reaches the solver as twenty numbers, five x, y pairs of view 1 and then five of view 2.
 * The solver keeps its candidates, null-space basis and workspace between calls, and the tests
 * read or alter these directly.
 */
#include "solvix/math/lapack.h"
#include "solvix/twoview/e_matrix_5point_coefficients.h"
#include "solvix/twoview/e_matrix_est_5point.h"
#include "tests/twoview/two_view_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>

namespace solvix {
namespace {

using test::cross_matrix;
using test::from_row_major;

// Zero for an essential matrix. For diag(1, 1, 0) the product A Aᵀ A is diag(1, 1, 0) again and
// half the trace is 1, so the two terms cancel.
Eigen::Matrix3d t_of(const Eigen::Matrix3d& a) {
  return a * a.transpose() * a - 0.5 * (a * a.transpose()).trace() * a;
}

class FivePointSolve : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the test that ruins the workspace cannot
  // affect the others.
  void SetUp() override { solver.allocate(); }
  e_matrix_est_5point solver;
};

TEST_F(FivePointSolve, RecoversTheTrueEssentialMatrixOverRandomScenes) {
  std::mt19937 rng(20240501);
  constexpr int kScenes = 1000;
  int recovered = 0, candidates = 0, within_tight_bounds = 0;
  for (int scene = 0; scene < kScenes; ++scene) {
    const auto s = test::make_scene(5, rng);
    const auto points = test::five_point_sample(s);
    ASSERT_NO_THROW(solver.solve(points.data()));
    ASSERT_LE(solver.solution_count, 10u);
    // Candidates have unit Frobenius norm but an arbitrary sign, so the truth is normalised here
    // and compared below with both e and its negative.
    const Eigen::Matrix3d truth = s.essential().normalized();
    bool found = false;
    for (std::size_t c = 0; c < solver.solution_count; ++c) {
      const Eigen::Matrix3d e = from_row_major(solver.candidate(c));
      const double det = std::abs(e.determinant()), trace_constraint = (2.0 * t_of(e)).norm();
      EXPECT_NEAR(e.norm(), 1.0, 1e-12);
      for (int i = 0; i < 5; ++i)
        EXPECT_LT(std::abs(s.view2[i].homogeneous().dot(e * s.view1[i].homogeneous())), 1e-10);
      // A root from a nearly repeated eigenvalue is a little less accurate:
      // the bounds hold for nearly all candidates and, ten times wider, for all.
      EXPECT_LT(det, 1e-9);
      EXPECT_LT(trace_constraint, 1e-8);
      ++candidates;
      within_tight_bounds += det < 1e-10 && trace_constraint < 1e-9;
      found |= std::min((e - truth).norm(), (e + truth).norm()) < 1e-8;
    }
    recovered += found;
  }
  // With 1000 scenes this allows one miss. The next bound scales with the candidates found: of
  // 4000, at least 3996 must be tight.
  EXPECT_GE(recovered, kScenes * 999 / 1000);
  EXPECT_GE(within_tight_bounds, candidates * 999 / 1000);
}

TEST_F(FivePointSolve, RepeatedSolvesReplaceThePreviousCandidates) {
  std::mt19937 rng(5);
  const auto a = test::make_scene(5, rng), b = test::make_scene(5, rng);
  const auto pa = test::five_point_sample(a), pb = test::five_point_sample(b);
  solver.solve(pa.data());
  const auto first_count = solver.solution_count;
  // Copies all candidates as one run of nine doubles each, starting at candidate 0, so later
  // solves cannot change the reference. Solving b in between would expose any state carried over
  // into the second solve of a.
  const std::vector<double> first(solver.candidate(0), solver.candidate(0) + 9 * first_count);
  solver.solve(pb.data());
  solver.solve(pa.data());
  ASSERT_EQ(solver.solution_count, first_count);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(solver.candidate(0)[i], first[i]);
}

// The null-space basis the solve leaves in the buffer is DGESVD's: the
// last four left singular vectors of the 9 x 5 constraint matrix.
TEST_F(FivePointSolve, NullSpaceBasisIsTheSvds) {
  ASSERT_EQ(solver.buffer.size(), 281u);
  std::mt19937 rng(9);
  for (int scene = 0; scene < 50; ++scene) {
    const auto points = test::five_point_sample(test::make_scene(5, rng));
    solver.solve(points.data());
    double a[45], s[5], l[81], vt = 0;
    for (int i = 0; i < 5; ++i) {
      const double px = points[2 * i], py = points[2 * i + 1], qx = points[10 + 2 * i],
                   qy = points[11 + 2 * i];
      // These are the products of homogeneous q and p in row-major order of E, so the row times
      // E's nine entries is qᵀ E p. Each point fills one column of the column-major 9 x 5 array.
      const double row[9] = {qx * px, qx * py, qx, qy * px, qy * py, qy, px, py, 1.0};
      std::copy(row, row + 9, a + 9 * i);
    }
    const int m = 9, n = 5, ldvt = 5, lwork = 1000;
    std::vector<double> work(lwork);
    int info = -1;
    // "A" asks for all nine left vectors, since the last four belong to no singular value. "N"
    // skips the right ones, so a single double can stand in for vt.
    dgesvd_("A", "N", &m, &n, a, &m, s, l, &m, &vt, &ldvt, work.data(), &lwork, &info, 1, 1);
    ASSERT_EQ(info, 0);
    // Column 5 of the 9 x 9 array starts at 5 · 9 = 45. Entries are compared one by one, so signs
    // and the choice of basis must agree, not just the space spanned.
    for (int i = 45; i < 81; ++i) EXPECT_NEAR(solver.buffer[i], l[i], 1e-14) << scene << " " << i;
  }
}

TEST_F(FivePointSolve, LapackFailureThrowsTheSolveText) {
  std::mt19937 rng(6);
  const auto points = test::five_point_sample(test::make_scene(5, rng));
  solver.workspace.assign(1, 0.0);  // below the QR's minimum: INFO < 0
  try {
    solver.solve(points.data());
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "e_matrix_est_5point::solve(): LAPACK failure");
  }
}

// Coefficient rows of K, as polynomials, evaluated at a monomial vector.
Eigen::Matrix<double, 20, 1> monomials(double x, double y, double z) {
  // The order has to match the columns of K: ten cubics, six quadratics, three linear terms, then
  // 1. For (2, 3, 1) the vector starts 8, 12, 18, 27, 4, 6.
  Eigen::Matrix<double, 20, 1> m;
  m << x * x * x, x * x * y, x * y * y, y * y * y, x * x * z, x * y * z, y * y * z, x * z * z,
      y * z * z, z * z * z, x * x, x * y, y * y, x * z, y * z, z * z, x, y, z, 1;
  return m;
}

TEST(FivePointCoefficients, OuterColumnsAreTheConstraintsOfXAndW) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  double basis[36];
  for (double& v : basis) v = u(rng);
  Eigen::Matrix<double, 10, 20> k;
  e_matrix_5point_coefficients(basis, k.data());
  const Eigen::Matrix3d x = from_row_major(basis), w = from_row_major(basis + 27);
  const Eigen::Matrix3d tx = t_of(x), tw = t_of(w);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) {
      // The nine trace constraints are stored column by column, so entry (0, 1) is row 3; the
      // determinant is row 9. The x³ column depends on X alone and the constant column on W alone.
      EXPECT_NEAR(k(3 * c + r, 0), tx(r, c), 1e-14);
      EXPECT_NEAR(k(3 * c + r, 19), tw(r, c), 1e-14);
    }
  EXPECT_NEAR(k(9, 0), x.determinant(), 1e-14);
  EXPECT_NEAR(k(9, 19), w.determinant(), 1e-14);
}

TEST(FivePointCoefficients, EveryRowEvaluatesToTheConstraintOfAnyCombination) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1, 1);
  double basis[36];
  for (double& v : basis) v = u(rng);
  Eigen::Matrix<double, 10, 20> k;
  e_matrix_5point_coefficients(basis, k.data());
  const Eigen::Matrix3d bx = from_row_major(basis), by = from_row_major(basis + 9),
                        bz = from_row_major(basis + 18), bw = from_row_major(basis + 27);
  for (int trial = 0; trial < 10; ++trial) {
    const double x = u(rng), y = u(rng), z = u(rng);
    const Eigen::Matrix3d e = x * bx + y * by + z * bz + bw;
    const Eigen::Matrix3d t = t_of(e);
    const Eigen::Matrix<double, 10, 1> value = k * monomials(x, y, z);
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) EXPECT_NEAR(value(3 * c + r), t(r, c), 1e-13);
    EXPECT_NEAR(value(9), e.determinant(), 1e-13);
  }
}

TEST(FivePointCoefficients, VanishAtTheTrueSolutionOfAScene) {
  std::mt19937 rng(4);
  const auto s = test::make_scene(5, rng);
  // Null space of the five constraints, as the solve forms it.
  Eigen::Matrix<double, 5, 9> a;
  for (int i = 0; i < 5; ++i) {
    const Eigen::Vector3d p = s.view1[i].homogeneous(), q = s.view2[i].homogeneous();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a(i, 3 * r + c) = q(r) * p(c);
  }
  // Four zero rows make the matrix square, so V has nine columns. Singular values come in
  // descending order, which puts the null space in the last four.
  Eigen::Matrix<double, 9, 9> padded = Eigen::Matrix<double, 9, 9>::Zero();
  padded.topRows<5>() = a;
  const Eigen::JacobiSVD<Eigen::Matrix<double, 9, 9>> svd(padded, Eigen::ComputeFullV);
  const Eigen::Matrix<double, 9, 4> null = svd.matrixV().rightCols<4>();
  double basis[36];
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 9; ++i) basis[9 * j + i] = null(i, j);
  // Coefficients of the true E in that basis, scaled so W's is 1.
  Eigen::Matrix3d e = s.essential();
  Eigen::Matrix<double, 9, 1> ev;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ev(3 * r + c) = e(r, c);
  // The basis is orthonormal and the true E lies in its span, so plain dot products give its
  // coefficients.
  const Eigen::Vector4d coeff = null.transpose() * ev;
  const double x = coeff(0) / coeff(3), y = coeff(1) / coeff(3), z = coeff(2) / coeff(3);
  Eigen::Matrix<double, 10, 20> k;
  e_matrix_5point_coefficients(basis, k.data());
  // Cubic terms grow with the cube of the largest unknown, and the tolerance follows: a size of 10
  // allows 1e-9.
  const double size = std::max({1.0, std::abs(x), std::abs(y), std::abs(z)});
  EXPECT_LT((k * monomials(x, y, z)).norm(), 1e-12 * size * size * size);
}

}  // namespace
}  // namespace solvix
