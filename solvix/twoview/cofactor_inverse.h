// Inverse of a 3x3 matrix by cofactors over the determinant.
#pragma once

namespace solvix {

// a, out: nine doubles, row-major; out = a⁻¹ (non-finite when det a = 0).
inline void invert3_by_cofactors(const double* a, double* out) {
  const double cof[9] = {
      a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
      a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
      a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  const double det = a[0] * cof[0] + a[1] * cof[3] + a[2] * cof[6];
  for (int i = 0; i < 9; ++i) out[i] = cof[i] / det;
}

}  // namespace solvix
