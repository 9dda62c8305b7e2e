// The parts the seven-point and linear fundamental-matrix fits share: they
// fit F in coordinates moved to a zero mean and a mean distance of √2,
// u = (x - mx) / s, v = (y - my) / (aspect s), and map it back to pixels.
#pragma once

#include "solvix/math/matrix3.h"

namespace solvix {

// T = [[1/s, 0, -mx/s], [0, 1/(a s), -my/(a s)], [0, 0, 1]], row-major.
inline void normalising_transform(double mx, double my, double s, double aspect, double* t) {
  const double sx = 1.0 / s, sy = 1.0 / (aspect * s);
  t[0] = sx, t[1] = 0.0, t[2] = -mx * sx;
  t[3] = 0.0, t[4] = sy, t[5] = -my * sy;
  t[6] = 0.0, t[7] = 0.0, t[8] = 1.0;
}

// One correspondence's column of the epipolar design matrix: x2ᵀ F x1 = 0
// written as a dot product with F read row by row.
inline void epipolar_design_column(double u, double v, double u2, double v2, double* col) {
  col[0] = u2 * u;
  col[1] = u2 * v;
  col[2] = u2;
  col[3] = v2 * u;
  col[4] = v2 * v;
  col[5] = v2;
  col[6] = u;
  col[7] = v;
  col[8] = 1.0;
}

// F = T2ᵀ Fn T1: a fit in normalised coordinates back in pixels.
inline void denormalise_fundamental(const double* fn, const double* t1, const double* t2,
                                    double* f) {
  double tmp[9];
  mat3_mul(fn, t1, tmp, 0.0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      f[3 * r + c] = t2[r] * tmp[c] + t2[3 + r] * tmp[3 + c] + t2[6 + r] * tmp[6 + c];
}

}  // namespace solvix
