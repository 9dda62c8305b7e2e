/*
 * Computes a unit-norm fundamental matrix directly from two cameras, going through the map M2 M1⁻¹
 * and the epipole in view 2.
 */
#include "solvix/twoview/fundamental_from_cameras.h"

#include "solvix/math/matrix3.h"
#include "solvix/math/sum_of_squares.h"
#include "solvix/twoview/cofactor_inverse.h"

#include <cmath>

namespace solvix {

void fundamental_from_cameras(const double* m1, const double* t1, const double* m2,
                              const double* t2, double* f) {
  double inverse[9];
  invert3_by_cofactors(m1, inverse);

  double h[9];
  mat3_mul(m2, inverse, h, 0.0);
  double e[3];
  for (int r = 0; r < 3; ++r) e[r] = t2[r] - (h[3 * r] * t1[0] + h[3 * r + 1] * t1[1] + h[3 * r + 2] * t1[2]);

  const double ex[9] = {0.0, -e[2], e[1], e[2], 0.0, -e[0], -e[1], e[0], 0.0};
  // The product stays in a local array until its norm is known, which is what lets the zero case
  // leave f alone.
  double out[9];
  mat3_mul(ex, h, out, 0.0);
  const double norm = std::sqrt(sum_of_squares(out, out + 9));
  if (norm == 0.0) return;
  for (int i = 0; i < 9; ++i) f[i] = out[i] / norm;
}

}  // namespace solvix
