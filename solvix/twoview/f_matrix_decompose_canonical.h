// Projective camera pair of a fundamental matrix: [K1 | 0] and the second
// camera built from the left epipole.
#pragma once

#include "solvix/twoview/f_matrix_epipole_solver.h"

#include <cstdint>

namespace solvix {

// Upper-triangular calibration [[k00, k01, k02], [0, k11, k12], [0, 0, 1]].
struct upper_calibration {
  double k00 = 1.0, k11 = 1.0, k02 = 0.0, k12 = 0.0, k01 = 0.0;
};

struct f_matrix_decompose_canonical {
  double m1[9] = {};  // first camera (M1 | t1)
  double t1[3] = {};
  double m2[9] = {};  // second camera (M2 | t2)
  double t2[3] = {};
  std::uint8_t failed = 0;  // set by a failing solve; the caller clears it
  // Its left epipole receives e'; its work area and error flag serve the
  // SVD here. Prepared by epipoles.allocate().
  f_matrix_epipole_solver epipoles;

  // With G = K2ᵀ F K1 and e' its left null vector (Gᵀ e' = 0, unit):
  // M1 = K1, t1 = 0, M2 = K2 [e']ₓ G, t2 = K2 e'. F is not made singular
  // first: for noisy F, e' is the singular vector of the smallest value. A
  // failing SVD or a non-finite G sets both flags and leaves the cameras as
  // they were.
  void solve(const double* f, const upper_calibration& k1, const upper_calibration& k2);
};

}  // namespace solvix
