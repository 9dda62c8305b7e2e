/*
 * Solves a quadratic in closed form once non-finite, degenerate and complex cases have been dealt
 * with.
 */
#include "solvix/math/polynomial_roots.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace solvix {

int quadratic_roots_real(double a, double b, double c, double& r1, double& r2) {
  constexpr double epsilon = 2.220446049250313e-16;
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) {
    r1 = r2 = std::numeric_limits<double>::quiet_NaN();
    return 0;
  }
  if (std::fabs(a) < epsilon)
    throw std::runtime_error("quadratic_roots_real(): the coefficient of the highest power is zero");
  if (std::fabs(c) < epsilon) {
    r1 = 0.0;
    r2 = -b / a;
    return 2;
  }
  const double d = b * b - 4.0 * a * c;
  if (d < 0.0) {
    r1 = r2 = -b / (2.0 * a);
    return 0;
  }
  // Giving sigma the sign of b keeps b + sigma from cancelling; the other root follows from the
  // product c / a. For x^2 - 3x + 2, sigma = -1 and q = 2 give 2 and 1.
  const double sigma = b < 0.0 ? -std::sqrt(d) : std::sqrt(d);
  const double q = -(b + sigma) / 2.0;
  r1 = q / a;
  r2 = c / q;
  return 2;
}

}  // namespace solvix
