// Real roots of a x^2 + b x + c.
#pragma once

namespace solvix {

// Returns 2 with the roots in r1, r2, or 0 when they are complex (r1 = r2 =
// -b / 2a then, not meant to be used) or a coefficient is not finite (r1 =
// r2 = NaN). c below 2^-52 in magnitude gives the roots 0 and -b / a. Throws
// std::runtime_error when |a| < 2^-52.
int quadratic_roots_real(double a, double b, double c, double& r1, double& r2);

}  // namespace solvix
