// Reference LAPACK's SVD loops without end on a NaN, so every solver must
// turn non-finite input into its own failure before calling it. A regression
// shows here as a hang, ended by the test timeout.
#include "solvix/twoview/e_matrix_decompose.h"
#include "solvix/twoview/e_matrix_est_5point.h"
#include "solvix/twoview/f_matrix_decompose_canonical.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/fundamental_matrix_est_7point.h"
#include "solvix/twoview/fundamental_matrix_est_linear.h"
#include "solvix/twoview/triangulate_solver_optimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace solvix {
namespace {

// The parameter is the bad value itself, so every TEST_P below runs once with NaN and once with
// infinity.
class NonFiniteInput : public ::testing::TestWithParam<double> {
 protected:
  // A rank-2 matrix with one entry replaced by the parameter.
  std::vector<double> poisoned() const {
    // Skew-symmetric and therefore singular, as a matrix with exact epipoles should be, until the
    // centre entry is overwritten.
    std::vector<double> m = {0.0, -0.8, 0.6, 0.8, 0.0, 0.1, -0.6, -0.1, 0.0};
    m[4] = GetParam();
    return m;
  }
};

TEST_P(NonFiniteInput, DecompositionsSetTheirErrorFlags) {
  const auto m = poisoned();
  e_matrix_decompose decompose;
  decompose.allocate();
  // A marker value: the failing solve must report the error without writing to the rotation.
  decompose.rotation_a[0] = 3.0;
  decompose.solve(m.data());
  EXPECT_EQ(decompose.error, 1);
  EXPECT_EQ(decompose.rotation_a[0], 3.0);

  f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  epipoles.solve(m.data(), 2);
  EXPECT_EQ(epipoles.error, 1);

  f_matrix_decompose_canonical canonical;
  // The epipole solver nested in the decomposition has its own storage, which has to be allocated
  // before solve.
  canonical.epipoles.allocate();
  canonical.solve(m.data(), {}, {});
  EXPECT_EQ(canonical.failed, 1);
}

TEST_P(NonFiniteInput, MinimalSolversGiveNoCandidates) {
  std::vector<double> points = {0.1, 0.2, -0.3, 0.1, 0.05, -0.2, 0.3, 0.3, -0.1, -0.25,
                                0.12, 0.21, -0.28, 0.12, 0.07, -0.19, 0.31, 0.32, -0.08, -0.24};
  // Index 7 lies in the first ten of twenty values, so a single bad coordinate has to be enough to
  // reject the sample.
  points[7] = GetParam();
  e_matrix_est_5point five;
  five.allocate();
  // A stale count of 4 shows that solve resets it on failure; otherwise a caller would read
  // candidates left from an earlier sample.
  five.solution_count = 4;
  EXPECT_NO_THROW(five.solve(points.data()));
  EXPECT_EQ(five.solution_count, 0u);

  fundamental_matrix_est_7point seven;
  seven.allocate();
  std::vector<point_correspondence> rows;
  // x grows linearly and y with the square of i, so the seven points are distinct and do not lie
  // on one line.
  for (int i = 0; i < 7; ++i) rows.push_back({10.0 * i, 3.0 * i * i, 11.0 * i + 1, 2.5 * i * i});
  rows[3].y2 = GetParam();
  std::vector<matrix3> out(3);
  EXPECT_EQ(seven.solve(rows, out), 0u);
}

TEST_P(NonFiniteInput, LinearFitAndTriangulationFail) {
  std::vector<double> view1, view2;
  for (int i = 0; i < 9; ++i) {
    view1.insert(view1.end(), {10.0 * i, 3.0 * i * i});
    view2.insert(view2.end(), {11.0 * i + 1, 2.5 * i * i - i});
  }
  // Coordinates are interleaved, so index 5 = 2 * 2 + 1 is the y of the third point.
  view2[5] = GetParam();
  // Nine flagged points exceed the minimum of eight, so the fit cannot fail merely for lack of
  // points.
  const std::vector<std::uint32_t> flags(9, 1u);
  fundamental_matrix_est_linear fit;
  fit.solve(9, masked_iterator(view1.data(), view1.data() + 18, flags.data(), flags.data() + 9),
            masked_iterator(view2.data(), view2.data() + 18, flags.data(), flags.data() + 9), 1.0,
            1.0);
  EXPECT_EQ(fit.status, 1);

  triangulate_solver_optimal triangulator;
  triangulator.allocate();
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, zero[3] = {0, 0, 0};
  double m2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double t2[3] = {1, 0, 0};
  m2[4] = GetParam();
  // Calls the least-squares step directly on the triangulator's workspace, so its own guard is
  // tested without the steps that come before it. The workspace must have been allocated through
  // the triangulator.
  triangulation_least_squares& ls = triangulator.least_squares;
  EXPECT_FALSE(triangulate_lapack_solve(ls, identity, zero, m2, t2, 0.1, 0.2, 0.3, 0.2));
  EXPECT_EQ(ls.lapack_failure, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, NonFiniteInput,
                         ::testing::Values(std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity()),
                         [](const auto& param_info) {
                           // Only two values are instantiated, so whatever is not NaN is labelled
                           // Inf.
                           return std::isnan(param_info.param) ? std::string("NaN") : std::string("Inf");
                         });

}  // namespace
}  // namespace solvix
