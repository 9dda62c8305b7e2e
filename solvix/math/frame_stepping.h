// Frame stepping within a frame range, ray angles and a 3x3 product, as the
// rotation-only solve uses them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace solvix {

// min(frame + step, end - 1).
inline std::uint64_t next_frame_clamped(std::uint64_t frame, std::uint64_t step,
                                        std::uint64_t end) {
  return std::min(frame + step, end - 1);
}

// frame - step while that stays above begin, else begin.
inline std::uint64_t prev_frame_clamped(std::uint64_t frame, std::uint64_t step,
                                        std::uint64_t begin) {
  return begin + step < frame ? frame - step : begin;
}

// A direction as elevation asin(z / r) and azimuth atan2(y, x); within about
// 1e-6 rad of a pole the azimuth is 0 and the elevation +-pi/2. Returns r.
inline double direction_to_angles(double x, double y, double z, double& elevation,
                                  double& azimuth) {
  const double s = x * x + y * y + z * z;
  const double r = std::sqrt(s);
  if (1.0 - z * z / s < 1e-12) {
    elevation = z >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    azimuth = 0.0;
  } else {
    elevation = std::asin(z / r);
    azimuth = std::atan2(y, x);
  }
  return r;
}

// out = M v, M row-major.
inline void mat3_mul_vec3(const double* m, const double* v, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

}  // namespace solvix
