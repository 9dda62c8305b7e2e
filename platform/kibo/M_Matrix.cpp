/*
 * Tests matrices against the identity and maps points as row vectors, with the translation in row
 * 3.
 */
#include "kibo/M_Matrix.h"

#include <cmath>

#include "kibo/KiboErrors.h"

namespace {

template <int N>
bool identity_within(const double (&m)[N][N], double eps) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      if (!(std::fabs(m[i][j] - (i == j ? 1.0 : 0.0)) <= eps)) return false;  // NaN fails
  return true;
}

}  // namespace

bool M_Matrix3::IsIdentityWithinEpsilon(double eps) const { return identity_within(m, eps); }

bool M_Matrix4::IsIdentityWithinEpsilon(double eps) const { return identity_within(m, eps); }

int M_Matrix4::TransformPointAndDivide(const M_Point3& p, M_Point3& out) const {
  double r[4];
  for (int c = 0; c < 4; ++c) r[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c];
  // Only a zero w is refused, leaving `out` untouched; a negative w is divided through.
  if (r[3] == 0.0) return kKibo_DegenerateInput;
  // `r` is complete by now, so `out` may be the same object as `p`.
  out = M_Point3{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
  return kKibo_NoError;
}
