#include "solvix/math/rodrigues.h"

#include <algorithm>
#include <numbers>
#include <stdexcept>

namespace solvix {
namespace {

struct half_turn {
  double x, y, z;  // magnitudes of the vector's components
  double p, q, s;  // signs of xy, yz and zx from the symmetric parts
};

// Shared tail of both inverses away from a half turn; returns false near pi.
bool invert_regular(const double* R, double* r) {
  const double tr = R[0] + R[4] + R[8];
  const double c = (tr - 1.0) * 0.5;
  double k;
  if (1.0 - c * c > 1e-10) {
    const double theta = std::acos(c);
    k = 0.5 * theta / std::sin(theta);
  } else if (tr > 0.0) {
    k = 3.0 / (tr + 3.0);
  } else {
    return false;
  }
  r[0] = k * (R[7] - R[5]);
  r[1] = k * (R[2] - R[6]);
  r[2] = k * (R[3] - R[1]);
  return true;
}

half_turn analyse_half_turn(const double* R) {
  const double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
  const double theta = std::numbers::pi - std::sqrt(std::fabs(2.0 * c + 2.0));
  // A diagonal entry rounded just below -1 must not make the root NaN.
  const auto magnitude = [theta](double rii) {
    return theta * std::sqrt(std::max(0.0, rii * 0.5 + 0.5));
  };
  return {magnitude(R[0]), magnitude(R[4]), magnitude(R[8]),
          R[1] + R[3],     R[5] + R[7],     R[6] + R[2]};
}

void set(double* r, double x, double y, double z) {
  r[0] = x;
  r[1] = y;
  r[2] = z;
}

}  // namespace

void inverse_rodrigues(const double* R, double* r) {
  const double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
  if (c > 1.001 || c < -1.001)
    throw std::runtime_error("inverse_rodrigues(): Input is NOT a rotation matrix");
  if (invert_regular(R, r)) return;

  const half_turn h = analyse_half_turn(R);
  const double x = h.x, y = h.y, z = h.z, p = h.p, q = h.q, s = h.s;
  const bool contradictory = (p < 0 && q < 0 && s < 0) || (p < 0 && q > 0 && s > 0) ||
                             (q < 0 && p > 0 && s > 0) || (s < 0 && p > 0 && q > 0);
  if (contradictory) {
    const int tiny = (x < 1e-4) + (y < 1e-4) + (z < 1e-4);
    if (tiny == 2) {
      set(r, x, y, z);
    } else if (tiny == 1) {
      if (x < 1e-4)
        set(r, x, q < 0 ? -y : y, z);
      else if (y < 1e-4)
        set(r, x, y, s < 0 ? -z : z);
      else
        set(r, p < 0 ? -x : x, y, z);
    } else {
      throw std::runtime_error("inverse_rodrigues(): Input is NOT a 3x3 rotation matrix");
    }
    return;
  }
  if (p >= 0 && q >= 0 && s >= 0)
    set(r, x, y, z);
  else if (p >= 0 && q <= 0 && s <= 0)
    set(r, -x, -y, z);
  else if (p <= 0 && q >= 0 && s <= 0)
    set(r, x, -y, -z);
  else if (p <= 0 && q <= 0 && s >= 0)
    set(r, -x, y, -z);
  else
    set(r, x, y, z);
}

void rodrigues_inv(const double* R, double* r) {
  const double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
  if (c > 1.0001 || c < -1.0001)
    throw std::runtime_error("rodrigues_inv(): Input is NOT a rotation matrix");
  if (invert_regular(R, r)) return;

  const half_turn h = analyse_half_turn(R);
  const double x = h.x, y = h.y, z = h.z, p = h.p, q = h.q, s = h.s;
  if (p == 0 && q == 0 && s < 0)
    set(r, x, y, -z);
  else if (p == 0 && s == 0 && q < 0)
    set(r, x, -y, z);
  else if (q == 0 && s == 0 && p < 0)
    set(r, -x, y, z);
  else if (p < 0 && q < 0)
    set(r, x, -y, z);
  else if (p < 0 && q >= 0 && s < 0)
    set(r, -x, y, z);
  else if (p >= 0 && q < 0 && s < 0)
    set(r, x, y, -z);
  else
    set(r, x, y, z);
}

}  // namespace solvix
