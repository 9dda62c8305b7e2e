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

// The vector of a half turn with an even number of negative components, or
// a throw when the signs contradict each other.
void half_turn_even_signs(const half_turn& h, double* r) {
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

// The vector of a half turn with at most one negative component.
void half_turn_one_negative(const half_turn& h, double* r) {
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

// What tells the two inverses apart: the largest |cos theta| accepted, the
// message of a matrix beyond it and the choice between the two vectors of a
// half turn.
struct inverse_rule {
  double limit;
  const char* not_a_rotation;
  void (*half_turn_vector)(const half_turn&, double*);
};

void invert(const double* R, double* r, const inverse_rule& rule) {
  const double c = (R[0] + R[4] + R[8] - 1.0) * 0.5;
  if (c > rule.limit || c < -rule.limit) throw std::runtime_error(rule.not_a_rotation);
  if (invert_regular(R, r)) return;
  rule.half_turn_vector(analyse_half_turn(R), r);
}

}  // namespace

void inverse_rodrigues(const double* R, double* r) {
  invert(R, r, {1.001, "inverse_rodrigues(): Input is NOT a rotation matrix", half_turn_even_signs});
}

void rodrigues_inv(const double* R, double* r) {
  invert(R, r, {1.0001, "rodrigues_inv(): Input is NOT a rotation matrix", half_turn_one_negative});
}

}  // namespace solvix
