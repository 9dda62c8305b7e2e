/*
 * Finds the real roots by first peeling off the cases with a zero leading or constant coefficient,
 * then solving a true cubic through its depressed form. That form is taken either from the cubic
 * itself or from the one whose roots are the reciprocals, and the sign of one invariant, Q,
 * decides between the trigonometric and the hyperbolic helper.
 */
#include "solvix/math/polynomial_roots.h"

#include <cfloat>
#include <cmath>

namespace solvix {
namespace {

constexpr double sqrt3_over_2 = 0.8660254037844386;

// p / q would overflow.
bool unsafe_division(double p, double q) {
  // The test on q comes first so that the product with DBL_MAX cannot overflow.
  return std::fabs(q) < 1.0 && std::fabs(p) > std::fabs(q) * DBL_MAX;
}

// Roots of b x^2 + c x + d with b != 0, written from roots[0]; returns their number.
int quadratic_roots(double b, double c, double d, double* roots) {
  const double h = 0.5 * c;
  const double disc = h * h - d * b;
  if (disc < 0) return 0;
  if (disc == 0) {
    // With h * h = b d the double root -h / b equals -d / h.
    roots[0] = roots[1] = -d / h;
    return 2;
  }
  // The square root and h are combined with equal signs, which avoids cancellation; the other root
  // follows from the product d / b. For x^2 + 3x + 2, q is -2 and the roots are -1 and -2.
  if (h > 0) {
    const double q = -(std::sqrt(disc) + h);
    roots[0] = d / q;
    roots[1] = q / b;
  } else {
    const double q = std::sqrt(disc) - h;
    roots[0] = q / b;
    roots[1] = d / q;
  }
  return 2;
}

// The real root of the depressed cubic in the one-root case, from
// t = -reduced / den and the invariant e.
double hyperbolic_root(double e, double reduced) {
  const double g = 2.0 * std::sqrt(std::fabs(e));
  const double den = std::fabs(e) * g;
  if (den < 1.0 && std::fabs(reduced) >= DBL_MAX * den) return std::cbrt(-reduced);
  const double t = -reduced / den;
  if (e > 0) return g * std::sinh(std::asinh(t) / 3.0);
  if (t <= -1.0) return -g * std::cosh(std::acosh(-t) / 3.0);
  if (t >= 1.0) return g * std::cosh(std::acosh(t) / 3.0);
  // Here e is negative and t lies within (-1, 1), where acosh is undefined; the value at t = -1 or
  // 1 is used.
  return t < 0 ? -g : g;
}

// The root of the three-root case selected against `shift`.
double trigonometric_root(double e, double reduced, double shift) {
  const double g = 2.0 * std::sqrt(-e);
  const double den = (-e) * g;
  if (den < 1.0 && std::fabs(reduced) >= DBL_MAX * den) return std::cbrt(reduced);
  double t = -reduced / den;
  if (t > 1.0) t = 1.0;
  if (t < -1.0) t = -1.0;
  const double th = std::acos(t) / 3.0;
  const double x1 = g * std::cos(th);
  const double x3 = g * (-0.5 * std::cos(th) - sqrt3_over_2 * std::sin(th));
  // x1 is the largest root and x3 the smallest; the one farther from `shift` is returned.
  return (x1 + x3) / 2.0 > shift ? x1 : x3;
}

}  // namespace

int cubic_roots_real(double a, double b, double c, double d, double roots[3]) {
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) return 0;
  if (a == 0) {
    if (b == 0) {
      if (c == 0 || unsafe_division(-d, c)) return 0;
      roots[0] = -d / c;
      return 1;
    }
    if (d == 0) {
      roots[0] = 0;
      if (unsafe_division(-c, b)) return 1;
      roots[1] = -c / b;
      return 2;
    }
    return quadratic_roots(b, c, d, roots);
  }
  if (d == 0) {
    roots[0] = 0;
    if (c == 0) {
      roots[1] = 0;
      if (unsafe_division(-b, a)) return 2;
      roots[2] = -b / a;
      return 3;
    }
    return 1 + quadratic_roots(a, b, c, roots + 1);
  }

  // Both a and d are nonzero from here on, and the cubic reads A x^3 + 3B x^2 + 3K x + D.
  const double A = a, B = b / 3.0, K = c / 3.0, D = d;
  const double e1 = A * K - B * B, e2 = A * D - B * K, e3 = B * D - K * K;
  const double Q = e1 * e3 - 0.25 * e2 * e2;
  const double Da = -2.0 * B * e1 + A * e2;
  const double Dd = 2.0 * K * e3 - e2 * D;

  if (Q > 0 && !(e1 > 0) && !(e3 > 0)) {
    // This gives the root of largest magnitude, the next line the one of smallest.
    const double xL = trigonometric_root(e1, Da, B);
    const double xS = trigonometric_root(e3, Dd, -K);
    roots[0] = (xL - B) / A;
    roots[2] = -D / (K + xS);
    // The middle root comes from the product of the roots, -d / a. For x^3 - 6x^2 + 11x - 6 the
    // outer roots are 3 and 1, so it is 6 / 3 = 2.
    roots[1] = roots[2] == 0 ? c / (a * roots[0]) : -d / (a * roots[0] * roots[2]);
    return 3;
  }
  if (Q > 0) {
    roots[0] = 0.5 * ((std::cbrt(Da) - B) / A + -D / (K + std::cbrt(Dd)));
    return 1;
  }
  if (B * B * B * D >= A * K * K * K) {
    roots[0] = (hyperbolic_root(e1, Da) - B) / A;
  } else {
    roots[0] = -D / (K + hyperbolic_root(e3, Dd));
  }
  return 1;
}

}  // namespace solvix
