/*
 * Blends two rotation matrices by turning each into a unit quaternion, weighting the pair along
 * the arc between them and expanding the sum back into a matrix. Inputs must already be proper
 * rotations, because nothing here orthonormalises them.
 */
#include "solvix/reconstruction/rotation_interpolation.h"

#include <cmath>

namespace solvix {

void rotation_to_quaternion(const double* R, double& w, double& x, double& y, double& z) {
  const double tr = R[0] + R[4] + R[8];
  // The branch is chosen so that the divisor s stays well above zero. A half turn about x, diag(1,
  // -1, -1), has trace -1 and w = 0; the next branch gives s = 4 and x = 1.
  if (tr > 0.0) {
    const double s = 2.0 * std::sqrt(tr + 1.0);
    w = s / 4.0;
    x = (R[7] - R[5]) / s;
    y = (R[2] - R[6]) / s;
    z = (R[3] - R[1]) / s;
  } else if (R[0] > R[4] && R[0] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[0] - R[4] - R[8]);
    w = (R[7] - R[5]) / s;
    x = s / 4.0;
    y = (R[1] + R[3]) / s;
    z = (R[2] + R[6]) / s;
  } else if (R[4] > R[8]) {
    const double s = 2.0 * std::sqrt(1.0 + R[4] - R[0] - R[8]);
    w = (R[2] - R[6]) / s;
    x = (R[1] + R[3]) / s;
    y = s / 4.0;
    z = (R[5] + R[7]) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + R[8] - R[0] - R[4]);
    w = (R[3] - R[1]) / s;
    x = (R[2] + R[6]) / s;
    y = (R[5] + R[7]) / s;
    z = s / 4.0;
  }
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  w /= norm;
  x /= norm;
  y /= norm;
  z /= norm;
}

void interpolate_rotation(const double* Ra, const double* Rb, double t, double* out) {
  double qa[4], qb[4];
  rotation_to_quaternion(Ra, qa[0], qa[1], qa[2], qa[3]);
  rotation_to_quaternion(Rb, qb[0], qb[1], qb[2], qb[3]);
  double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // q and -q are the same rotation, so negating one picks the shorter arc.
  if (d < 0.0) {
    d = -d;
    for (double& c : qa) c = -c;
  }
  double wa, wb;
  // Near d = 1 the sine quotients tend to 0/0, and rounding can push d above 1, where acos yields
  // NaN; linear weights avoid both.
  if (1.0 - d < 5e-7) {
    wa = 1.0 - t;
    wb = t;
  } else {
    const double theta = std::acos(d);
    const double s = std::sqrt(1.0 - d * d);
    wa = std::sin((1.0 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  const double w = wa * qa[0] + wb * qb[0], x = wa * qa[1] + wb * qb[1],
               y = wa * qa[2] + wb * qb[2], z = wa * qa[3] + wb * qb[3];
  // Dividing by the squared norm absorbs the shortened length of a linear blend.
  const double n = w * w + x * x + y * y + z * z;
  out[0] = (w * w + x * x - y * y - z * z) / n;
  out[1] = 2.0 * (x * y - w * z) / n;
  out[2] = 2.0 * (x * z + w * y) / n;
  out[3] = 2.0 * (x * y + w * z) / n;
  out[4] = (w * w - x * x + y * y - z * z) / n;
  out[5] = 2.0 * (y * z - w * x) / n;
  out[6] = 2.0 * (x * z - w * y) / n;
  out[7] = 2.0 * (y * z + w * x) / n;
  out[8] = (w * w - x * x - y * y + z * z) / n;
}

}  // namespace solvix
