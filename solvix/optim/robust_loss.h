// The Huber loss of the robust problems (rotation and pose resections, the
// projective camera refinement, the projective bundle adjuster), applied to
// one residual pair e = (ex, ey) at threshold tau = c^2 in pixels squared.
//
// While |e|^2 <= tau the pair keeps its value. Beyond it the pair is scaled
// by w = sqrt(2 sqrt(q) - q), q = tau / |e|^2, so that |w e|^2 = 2 c |e| - c^2:
// the cost grows linearly and is continuous at |e| = c. A threshold of 0
// (or below) means no robust weighting at all.
#pragma once

#include <cmath>

namespace solvix::optim {

// The scale of the pair; when `derivative` is given, also the 2 x 2
// derivative of the scaled pair with respect to e, row-major:
// w I + k e e^T with k = (q - sqrt(q)) / (|e|^2 w), the identity inside
// the threshold.
inline double huber_scale(double tau, double ex, double ey, double* derivative) {
  const double s = ex * ex + ey * ey;
  if (!(tau > 0.0) || tau >= s) {
    if (derivative) {
      derivative[0] = 1.0;
      derivative[1] = 0.0;
      derivative[2] = 0.0;
      derivative[3] = 1.0;
    }
    return 1.0;
  }
  const double q = tau / s;
  const double rq = std::sqrt(q);
  const double w = std::sqrt(2.0 * rq - q);
  if (derivative) {
    const double k = (q - rq) / (s * w);
    derivative[0] = w + k * ex * ex;
    derivative[1] = k * ex * ey;
    derivative[2] = k * ey * ex;
    derivative[3] = w + k * ey * ey;
  }
  return w;
}

// Scales the pair in place; `derivative` as for huber_scale.
inline void huber_weight_pair(double tau, double& ex, double& ey, double* derivative) {
  const double w = huber_scale(tau, ex, ey, derivative);
  ex *= w;
  ey *= w;
}

}  // namespace solvix::optim
