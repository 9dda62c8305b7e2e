// Rodrigues rotation vectors: r = theta n, the unit axis n scaled by the
// angle in radians. Matrices are 9 doubles, row-major, acting on column
// vectors (p = R d). Every rotation an optimiser refines is kept this way and
// stepped on the left: R_new = rodrigues(step) R.
#pragma once

#include <cmath>

namespace solvix {

// Rotation matrix of r. Never fails; below 1e-6 rad the series is used.
inline void rodrigues(const double* r, double* R) {
  const double t2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  const double theta = std::sqrt(t2);
  double a, b;
  if (theta < 1e-6) {
    a = 1.0 - t2 / 6.0;
    b = 0.5 - t2 / 24.0;
  } else {
    a = std::sin(theta) / theta;
    b = (1.0 - std::cos(theta)) / t2;
  }
  R[0] = 1.0 - b * (r[1] * r[1] + r[2] * r[2]);
  R[1] = b * r[0] * r[1] - a * r[2];
  R[2] = b * r[0] * r[2] + a * r[1];
  R[3] = b * r[0] * r[1] + a * r[2];
  R[4] = 1.0 - b * (r[0] * r[0] + r[2] * r[2]);
  R[5] = b * r[1] * r[2] - a * r[0];
  R[6] = b * r[0] * r[2] - a * r[1];
  R[7] = b * r[1] * r[2] + a * r[0];
  R[8] = 1.0 - b * (r[0] * r[0] + r[1] * r[1]);
}

// Rotation vector of R, angle in [0, pi]. Accepts traces from -1.002 to 3.002
// and throws std::runtime_error otherwise ("... NOT a rotation matrix") or
// when the signs near a half turn contradict each other ("... NOT a 3x3
// rotation matrix"). Of the two vectors of a half turn it returns the one with
// an even number of negative components.
void inverse_rodrigues(const double* R, double* r);

// The variant of the euclidean n-view adjuster: traces from -1.0002 to 3.0002,
// no sign check near a half turn, and of its two vectors the one with at most
// one negative component.
void rodrigues_inv(const double* R, double* r);

}  // namespace solvix
