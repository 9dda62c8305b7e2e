// Fundamental matrix of two cameras [M1 | m1] and [M2 | m2].
#pragma once

namespace solvix {

// F = [e]ₓ M2 M1⁻¹ with e = m2 - M2 M1⁻¹ m1 (the image of camera 1's centre in
// view 2), so that x2ᵀ F x1 = 0; written divided by its Frobenius norm. When
// that norm is exactly 0 (coincident centres) f is left untouched. M1 must be
// invertible; matrices row-major.
void fundamental_from_cameras(const double* m1, const double* t1, const double* m2,
                              const double* t2, double* f);

}  // namespace solvix
