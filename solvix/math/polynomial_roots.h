// Roots of real polynomials: closed forms for the quadratic (real roots),
// the cubic (real roots) and the quartic (complex roots, Ferrari), and all
// roots of any degree by the three-stage algorithm of Jenkins and Traub for
// real polynomials (ACM TOMS Algorithm 493). The estimators depend on each
// one's own numerics, so they stay separate routines.
#pragma once

#include <cstdint>

namespace solvix {

// Real roots of a x^2 + b x + c: returns 2 with the roots in r1, r2, or 0 when they are complex (r1 = r2 =
// -b / 2a then, not meant to be used) or a coefficient is not finite (r1 =
// r2 = NaN). c below 2^-52 in magnitude gives the roots 0 and -b / a. Throws
// std::runtime_error when |a| < 2^-52.
int quadratic_roots_real(double a, double b, double c, double& r1, double& r2);

// Real roots of a x^3 + b x^2 + c x + d = 0: writes them, unsorted, to the
// first entries of `roots` and returns their number (0 to 3); none when a
// coefficient is not finite. Every degenerate leading coefficient is
// handled; a root behind a division that would overflow is dropped. A true cubic is
// solved in the trigonometric form when it has three real roots, else in a
// hyperbolic form, each from whichever end is numerically safer.
int cubic_roots_real(double a, double b, double c, double d, double roots[3]);

// The four complex roots of a x^4 + b x^3 + c x^2 + d x + e, a != 0, as
// (real, imaginary) pairs in a fixed order. Roots that should be real may carry imaginary parts
// of rounding size; the caller decides what counts as real. A coefficient that
// is not finite gives no roots: every part is NaN.
void solve_quartic(double a, double b, double c, double d, double e, double& x1r, double& x1i,
                   double& x2r, double& x2i, double& x3r, double& x3i, double& x4r, double& x4i);

// Jenkins and Traub for any degree. The root finder's state, owned by the
// caller and reused from call to call. A call allocates nothing: its seven
// working arrays (degree + 1 doubles each) lie in a work vector of the
// caller's, set by point_arrays before the call.
struct rpoly {
  std::uint8_t fail = 0;  // set by find_roots on failure

  // Points the arrays at consecutive slices of degree + 1 doubles of `work`,
  // which holds at least 7 (degree + 1).
  void point_arrays(double* work, int degree);

  // coefficients: degree + 1 values, highest power first. On return degree
  // holds the number of roots written to zeror/zeroi (real and imaginary
  // parts). Zero roots of trailing zero coefficients come first. A leading
  // coefficient of 0, or any coefficient that is not finite, fails with
  // degree 0; a root that does not converge within 20 shifts fails with
  // degree counting the roots found so far. Every loop is bounded.
  void find_roots(const double* coefficients, int& degree, double* zeror, double* zeroi);

 private:
  void fixed_shift(int steps, int& nz);
  void quadratic_iteration(double uu, double vv, int& nz);
  void real_iteration(double& sss, int& nz, int& iflag);
  int calculate_scalars();
  void next_k(int type);
  void new_estimate(int type, double& uu, double& vv);

  double* p_ = nullptr;    // the polynomial still to be solved
  double* qp_ = nullptr;   // its quotient
  double* k_ = nullptr;    // the K polynomial
  double* qk_ = nullptr;   // its quotient
  double* svk_ = nullptr;  // K saved during a fixed shift
  double* pt_ = nullptr;   // coefficient magnitudes for the root bound
  double* tmp_ = nullptr;  // K saved for a restart with a new shift

  double sr_ = 0, si_ = 0, u_ = 0, v_ = 0, a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  double a1_ = 0, a3_ = 0, a7_ = 0, e_ = 0, f_ = 0, g_ = 0, h_ = 0;
  double szr_ = 0, szi_ = 0, lzr_ = 0, lzi_ = 0;
  double eta_ = 0, are_ = 0, mre_ = 0;
  int n_ = 0, nn_ = 0;
};

}  // namespace solvix
