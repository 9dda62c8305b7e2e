// All roots, real and complex, of a polynomial with real coefficients, by the
// three-stage algorithm of Jenkins and Traub for real polynomials
// (ACM TOMS Algorithm 493).
#pragma once

#include <cstdint>

namespace solvix {

// The root finder's state, owned by the caller and reused from call to call.
// A call allocates nothing: its seven working arrays (degree + 1 doubles each)
// lie in a work vector of the caller's, set by point_arrays before the call.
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
