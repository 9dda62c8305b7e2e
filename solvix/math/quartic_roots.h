// The four complex roots of a quartic in closed form (Ferrari).
#pragma once

namespace solvix {

// Roots of a x^4 + b x^3 + c x^2 + d x + e, a != 0, as (real, imaginary)
// pairs in a fixed order. Roots that should be real may carry imaginary parts
// of rounding size; the caller decides what counts as real. A coefficient that
// is not finite gives no roots: every part is NaN.
void solve_quartic(double a, double b, double c, double d, double e, double& x1r, double& x1i,
                   double& x2r, double& x2i, double& x3r, double& x3i, double& x4r, double& x4i);

}  // namespace solvix
