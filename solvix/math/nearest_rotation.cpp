/*
 * Turns a 3x3 matrix into its nearest proper rotation by multiplying the two orthogonal factors of
 * its SVD and dropping the singular values. The caller owns the work array, sized beforehand with
 * the workspace query for the same jobu.
 */
#include "solvix/math/nearest_rotation.h"

#include "solvix/math/lapack.h"

#include <algorithm>

namespace solvix::nearest_rotation_detail {
namespace {

double det3(const double* a) {
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[3] * (a[1] * a[8] - a[2] * a[7]) +
         a[6] * (a[1] * a[5] - a[2] * a[4]);
}

}  // namespace

int nearest_rotation(const double* m, double* r, const char* jobu, double* work, int lwork) {
  const int three = 3;
  double a[9], s[3], u[9], vt[9];
  std::copy(m, m + 9, a);
  int info = 0;
  dgesvd_(jobu, "A", &three, &three, a, &three, s, u, &three, vt, &three, work, &lwork, &info, 1,
          1);
  if (info != 0) return info;
  // With 'O' dgesvd leaves the left vectors in a and does not touch u.
  double* left = *jobu == 'O' ? a : u;
  // Singular values come in descending order, so negating the third left column turns a reflection
  // into a rotation at the least cost.
  if (det3(left) * det3(vt) < 0)
    for (int i = 0; i < 3; ++i) left[6 + i] = -left[6 + i];
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) {
      double v = 0.0;
      for (int t = 0; t < 3; ++t) v += left[3 * t + row] * vt[3 * col + t];
      r[3 * col + row] = v;
    }
  return 0;
}

double nearest_rotation_workspace(const char* jobu) {
  const int three = 3, query = -1;
  double a[9] = {}, s[3], u[9], vt[9], optimal = 0.0;
  int info = 0;
  dgesvd_(jobu, "A", &three, &three, a, &three, s, u, &three, vt, &three, &optimal, &query, &info,
          1, 1);
  return info == 0 ? optimal : -1.0;
}

}  // namespace solvix::nearest_rotation_detail
