// Closed-form work on the point blocks V of the sparse bundle adjuster:
// whether a block can be inverted safely (the bad-point test) and the
// inverse of a damped block. Every block is stored 3 x 3, row-major; a
// direction point uses its leading 2 x 2.
#pragma once

#include <cmath>

namespace solvix::optim::sba_detail {

// Determinant of a symmetric 3x3 block read from its upper triangle, and
// whether every entry of its inverse is finite and at most 1e10 in size.
inline bool point_block_invertible(const double* v) {
  const double a = v[0], b = v[1], c = v[2], d = v[4], e = v[5], g = v[8];
  const double det = (d * g - e * e) * a - (g * b - e * c) * b + (e * b - d * c) * c;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adjugate[9] = {d * g - e * e, c * e - b * g, b * e - c * d,
                              c * e - b * g, a * g - c * c, b * c - a * e,
                              b * e - c * d, b * c - a * e, a * d - b * b};
  for (const double entry : adjugate) {
    const double q = entry / det;
    if (!(std::fabs(q) <= 1e10)) return false;
  }
  return true;
}

// The same for the leading 2x2 of a block (a direction point).
inline bool direction_block_invertible(const double* v) {
  const double a = v[0], b = v[1], d = v[4];
  const double det = a * d - b * b;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adjugate[4] = {d, -b, -b, a};
  for (const double entry : adjugate) {
    const double q = entry / det;
    if (!(std::fabs(q) <= 1e10)) return false;
  }
  return true;
}

// The inverse of the leading 2x2 of v + diag(d), as a 3x3 whose third row
// and column are zero.
inline bool invert_damped_direction(const double* v, const double* d, double* out) {
  const double a = v[0] + d[0], b = v[1], c = v[4] + d[1];
  const double det = a * c - b * b;
  out[0] = c / det;
  out[1] = out[3] = -b / det;
  out[4] = a / det;
  out[2] = out[5] = out[6] = out[7] = out[8] = 0.0;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[4]);
}

// All nine entries of the inverse of the symmetric block v + diag(d).
inline bool invert_damped(const double* v, const double* d, double* out) {
  const double a11 = v[0] + d[0], a12 = v[1], a13 = v[2];
  const double a22 = v[4] + d[1], a23 = v[5], a33 = v[8] + d[2];
  const double c11 = a22 * a33 - a23 * a23;
  const double c12 = a23 * a13 - a12 * a33;
  const double c13 = a23 * a12 - a22 * a13;
  const double det = a11 * c11 + a12 * c12 + a13 * c13;
  out[0] = c11 / det;
  out[1] = out[3] = c12 / det;
  out[2] = out[6] = c13 / det;
  out[4] = (a33 * a11 - a13 * a13) / det;
  out[5] = out[7] = (a12 * a13 - a23 * a11) / det;
  out[8] = (a22 * a11 - a12 * a12) / det;
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(out[i])) return false;
  return true;
}

// out = m v for a 3 x 3 block m.
inline void mul3(const double* m, const double* v, double* out) {
  out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
  out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
  out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
}

}  // namespace solvix::optim::sba_detail
