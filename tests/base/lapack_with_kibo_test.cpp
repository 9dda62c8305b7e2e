// A program that links the host's utility library (and with it LAPACK) beside
// the vision library: LAPACK's argument errors reach our xerbla_, which
// returns, and the utility library's own LAPACK call still works.
#include <gtest/gtest.h>

#include <cmath>

#include "kibo/M_Plane.h"
#include "lapack/lapack_abi.h"
#include "solvix/math/lapack_argument_check.h"

namespace {

TEST(LapackWithKibo, ArgumentErrorsReachOurHandlerBesideTheUtilityLibrary) {
  const M_Point3 points[4] = {{0, 0, 2}, {3, 0, 2}, {0, 1, 2}, {2, 5, 2}};
  M_Plane plane;
  M_Point3 centroid;
  ASSERT_EQ(M_GetPlaneEquation(points, 4, plane, centroid), 0);
  EXPECT_NEAR(std::fabs(plane.c), 1.0, 1e-12);

  double a[9] = {}, s[3], u[9], vt[9], work[64];
  const char all = 'A';
  const int m = 3, n = 3, bad_ld = 1, ld = 3, lwork = 64;
  int info = 0;
  solvix::math::clear_lapack_argument_report();
  dgesvd_(&all, &all, &m, &n, a, &bad_ld, s, u, &ld, vt, &ld, work, &lwork, &info, 1, 1);
  EXPECT_EQ(info, -6);  // LDA below M
  const solvix::math::lapack_argument_report report = solvix::math::last_lapack_argument_report();
  EXPECT_EQ(report.routine, "DGESVD");
  EXPECT_EQ(report.parameter, 6);
}

}  // namespace
