/*
 * Solves a quartic by shifting the variable so that the cubic term vanishes, which leaves u^4 +
 * alpha u^2 + beta u + gamma. One root y of a resolvent cubic splits this into two quadratics,
 * each giving a pair of roots. When beta is negligible or the splitting value W is zero, the
 * equation is solved as a quadratic in u^2 instead. Both paths add the shift s back and fill the
 * same four variables.
 */
#include "solvix/math/polynomial_roots.h"

#include <cmath>
#include <complex>
#include <limits>

namespace solvix {
namespace {

using complex = std::complex<double>;

// The sign of a rounding-size imaginary part decides the order of conjugate
// roots, so the two complex operations whose rounding differs between run
// times are spelled out. Division is scaled by the divisor's larger part.
complex divide(complex n, complex d) {
  const double dr = d.real(), di = d.imag();
  // Keeps |ratio| at most 1 and avoids forming dr^2 + di^2, which could overflow for large parts.
  if (std::fabs(dr) >= std::fabs(di)) {
    const double ratio = di / dr, den = dr + di * ratio;
    return {(n.real() + n.imag() * ratio) / den, (n.imag() - n.real() * ratio) / den};
  }
  const double ratio = dr / di, den = dr * ratio + di;
  return {(n.real() * ratio + n.imag()) / den, (n.imag() * ratio - n.real()) / den};
}

// Principal power with exponent 1/3: modulus |R|^(1/3), argument arg(R) / 3.
complex principal_cube_root(complex r) {
  constexpr double third = 0.3333333333333333;
  return std::polar(std::pow(std::hypot(r.real(), r.imag()), third),
                    std::atan2(r.imag(), r.real()) * third);
}

}  // namespace

void solve_quartic(double a, double b, double c, double d, double e, double& x1r, double& x1i,
                   double& x2r, double& x2i, double& x3r, double& x3i, double& x4r, double& x4i) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(e)) {
    // Infinite parts could pass for real roots; NaN never does.
    x1r = x1i = x2r = x2i = x3r = x3i = x4r = x4i = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double s = (-b) / (a * 4);
  const double a2 = a * a, a3 = a2 * a, a4 = a3 * a;
  const double b2 = b * b, b3 = b2 * b, b4 = b3 * b;
  const double alpha = -3 * b2 / (8 * a2) + c / a;
  const double beta = b3 / (8 * a3) - b * c / (2 * a2) + d / a;
  const double gamma = -3 * b4 / (256 * a4) + c * b2 / (16 * a3) - b * d / (4 * a2) + e / a;

  complex x1, x2, x3, x4;
  bool biquadratic = std::fabs(beta) <= 1e-8;
  if (!biquadratic) {
    const double P = -alpha * alpha / 12 - gamma;
    const double Q = -alpha * alpha * alpha / 108 + alpha * gamma / 3 - beta * beta * 0.125;
    const double delta = Q * Q * 0.25 + P * P * P / 27;
    complex y;
    // With delta >= 0 the resolvent has a real root reachable by real cube roots; otherwise R is
    // complex and so is its cube root.
    if (delta >= 0) {
      const double R = std::sqrt(delta) - Q * 0.5;
      const double V = R < 0 ? -std::cbrt(std::fabs(R)) : std::cbrt(std::fabs(R));
      // V is a divisor in the other formula. R near zero goes with P near zero, so the P / (3 V)
      // term is replaced by the limit form in Q.
      if (std::fabs(R) < 1e-15)
        y = complex(-std::cbrt(Q) - 5 * alpha / 6, 0.0);
      else
        y = complex((-5 * alpha / 6 - P / (3 * V)) + V, 0.0);
    } else {
      const complex R = -Q / 2 + std::sqrt(complex(delta, 0.0));
      const complex V = principal_cube_root(R);
      y = (-5 * alpha / 6 - divide(P, 3.0 * V)) + V;
    }
    const complex W = std::sqrt(alpha + 2.0 * y);
    // W divides 2 * beta below, so a zero has to switch to the biquadratic path.
    if (W.real() == 0 && W.imag() == 0) {
      biquadratic = true;
    } else {
      const complex t = 3 * alpha + 2.0 * y;
      const complex q = divide(2 * beta, W);
      const complex plus = std::sqrt(-(t + q)), minus = std::sqrt(-(t - q));
      x1 = s + (W + plus) * 0.5;
      x2 = s + (W - plus) * 0.5;
      x3 = s + (-W + minus) * 0.5;
      x4 = s + (-W - minus) * 0.5;
    }
  }
  if (biquadratic) {
    // Roots 1, 2, 3, 4 (coefficients 1, -10, 35, -50, 24) give s = 2.5, alpha = -2.5, beta = 0,
    // gamma = 0.5625. Then D = 2, r = 1.5 and r2 = 0.5, so the order is 4, 1, 3, 2.
    const complex D = std::sqrt(complex(alpha * alpha - 4 * gamma, 0.0));
    const complex r = std::sqrt((-alpha + D) / 2.0);
    // For a real D, 0.0 - D.imag() is +0 where a plain negation would give -0. The square root of
    // a negative real takes its imaginary sign from that zero, so the order of x3 and x4 depends
    // on it.
    const complex r2 = std::sqrt(complex((-alpha - D.real()) / 2.0, (0.0 - D.imag()) / 2.0));
    x1 = s + r;
    x2 = s - r;
    x3 = s + r2;
    x4 = s - r2;
  }
  x1r = x1.real(), x1i = x1.imag();
  x2r = x2.real(), x2i = x2.imag();
  x3r = x3.real(), x3i = x3.imag();
  x4r = x4.real(), x4i = x4.imag();
}

}  // namespace solvix
