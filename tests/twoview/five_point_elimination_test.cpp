// The five-point solve's elimination of the cubic monomials against DGESV,
// the call it replaces: G = C⁻¹ D from the 10 x 20 coefficient matrix [C | D].
#include "solvix/math/lapack.h"
#include "solvix/twoview/e_matrix_5point_coefficients.h"
#include "solvix/twoview/e_matrix_5point_elimination.h"
#include "solvix/twoview/e_matrix_est_5point.h"
#include "tests/twoview/two_view_scene.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <limits>
#include <random>
#include <string>

namespace solvix {
namespace {

using matrix10x20 = Eigen::Matrix<double, 10, 20>;
using matrix10 = Eigen::Matrix<double, 10, 10>;

constexpr double kEps = std::numeric_limits<double>::epsilon();
// LU with partial pivoting is backward stable: residual and difference from
// another backward-stable solve stay within a modest multiple of eps.
constexpr double kBackwardGrowth = 100.0;

// G by DGESV, or INFO when it is not 0.
struct dgesv_result {
  matrix10 g;
  int info;
};

dgesv_result dgesv_of(const matrix10x20& k) {
  matrix10x20 a = k;
  const int n = 10, nrhs = 10, ld = 10;
  int pivots[10], info = -1;
  dgesv_(&n, &nrhs, a.data(), &ld, pivots, a.data() + 100, &ld, &info);
  return {a.rightCols<10>(), info};
}

// Ours must equal DGESV's G to within both solves' rounding, and satisfy
// C G = D to backward-stable accuracy.
void expect_equal_to_dgesv(const matrix10x20& k) {
  const dgesv_result oracle = dgesv_of(k);
  ASSERT_EQ(oracle.info, 0);
  matrix10x20 ours = k;
  ASSERT_TRUE(e_matrix_5point_eliminate_cubics(ours.data()));
  const matrix10 g = ours.rightCols<10>();
  const matrix10 c = k.leftCols<10>(), d = k.rightCols<10>();
  EXPECT_LE((c * g - d).norm(), kBackwardGrowth * kEps * c.norm() * g.norm());
  const Eigen::JacobiSVD<matrix10> svd(c);
  const double condition = svd.singularValues()(0) / svd.singularValues()(9);
  EXPECT_LE((g - oracle.g).norm(), kBackwardGrowth * kEps * condition * g.norm());
}

TEST(FivePointElimination, EqualsDgesvOnTheCoefficientMatricesOfRandomScenes) {
  e_matrix_est_5point solver;
  solver.allocate();
  std::mt19937 rng(20240501);
  for (int scene = 0; scene < 300; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    const auto points = test::five_point_sample(test::make_scene(5, rng));
    solver.solve(points.data());
    matrix10x20 k;
    e_matrix_5point_coefficients(solver.buffer.data() + 45, k.data());
    expect_equal_to_dgesv(k);
  }
}

TEST(FivePointElimination, PivotsOnTheLargestEntryOfEachColumn) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  for (const double leading : {0.0, 1e-18, 1e-9}) {
    SCOPED_TRACE("leading entry " + std::to_string(leading));
    matrix10x20 k = matrix10x20::NullaryExpr([&] { return entry(rng); });
    // Without row exchanges a zero or tiny first pivot fails or loses every digit.
    k(0, 0) = leading;
    k(3, 4) = 1e-17 * k(3, 4);
    expect_equal_to_dgesv(k);
  }
}

TEST(FivePointElimination, ReportsAnExactlySingularCubicBlockAsDgesvDoes) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  const matrix10x20 random = matrix10x20::NullaryExpr([&] { return entry(rng); });
  matrix10x20 zero_column = random, zero_row = random;
  zero_column.col(6).setZero();    // a cubic monomial no constraint holds
  zero_row.row(2).head<10>().setZero();  // a constraint free of cubic terms
  for (const matrix10x20* k : {&zero_column, &zero_row}) {
    EXPECT_GT(dgesv_of(*k).info, 0);
    matrix10x20 ours = *k;
    EXPECT_FALSE(e_matrix_5point_eliminate_cubics(ours.data()));
  }
}

}  // namespace
}  // namespace solvix
