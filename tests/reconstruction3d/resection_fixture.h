// Matches of known truth for the resection tests: points of an off-centre
// cloud in front of one camera, their pixels with optional noise and gross
// outliers, in the row layouts the resections read.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/reconstruction/general/resection_matches.h"
#include "tests/support/pinhole_camera.h"
#include "tests/support/random.h"

namespace vistrel::testing {

struct ResectionScene {
  support::PinholeCamera camera;
  std::vector<double> points;        // n x 3
  std::vector<double> observations;  // n x 2, pixels
  std::vector<double> exact;         // n x 2, pixels without noise or outliers

  std::uint64_t size() const { return points.size() / 3; }
  solvix::resection_matches matches() const { return {points.data(), observations.data()}; }
  solvix::camera_intrinsics intrinsics() const {
    return {camera.f, camera.cx, camera.cy, camera.aspect};
  }
  // K [R | t] as a 3x3 block and a 3-vector.
  void pixel_camera(double* block, double* vector) const {
    const Eigen::Matrix3d KR = camera.K() * camera.R;
    const Eigen::Vector3d Kt = camera.K() * camera.t();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) block[3 * r + c] = KR(r, c);
      vector[r] = Kt(r);
    }
  }
  // [R | t] in the same layout.
  void pose(double* rotation, double* translation) const {
    const Eigen::Vector3d t = camera.t();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) rotation[3 * r + c] = camera.R(r, c);
      translation[r] = t(r);
    }
  }
};

// n points at depths 4 to 12, spread over most of a 1920 x 1080 frame seen
// from a turned camera away from the origin; `outliers` of them (the last
// ones) moved by 40 to 80 pixels.
inline ResectionScene make_resection_scene(std::uint64_t n, std::uint64_t seed, double noise = 0.0,
                                           std::uint64_t outliers = 0) {
  support::Random random(seed);
  ResectionScene s;
  s.camera.f = 1600.0;
  s.camera.cx = 960.0;
  s.camera.cy = 540.0;
  s.camera.aspect = 1.0;
  s.camera.R = support::axis_angle(
      Eigen::Vector3d(random.uniform(-1, 1), random.uniform(-1, 1), random.uniform(-1, 1)),
      random.uniform(0.2, 1.2));
  s.camera.C = Eigen::Vector3d(random.uniform(2, 5), random.uniform(-3, 3), random.uniform(-4, 4));
  for (std::uint64_t i = 0; i < n; ++i) {
    const double depth = random.uniform(4.0, 12.0);
    const Eigen::Vector3d d((random.uniform(80, 1840) - s.camera.cx) / s.camera.f,
                            (random.uniform(60, 1020) - s.camera.cy) / s.camera.f, 1.0);
    const Eigen::Vector3d X = s.camera.R.transpose() * (depth * d) + s.camera.C;
    const Eigen::Vector2d p = s.camera.project(X);
    s.points.insert(s.points.end(), {X.x(), X.y(), X.z()});
    s.exact.insert(s.exact.end(), {p.x(), p.y()});
    double u = p.x() + noise * random.normal(), v = p.y() + noise * random.normal();
    if (i + outliers >= n) {
      const double angle = random.uniform(0.0, 6.283185307179586), r = random.uniform(40, 80);
      u += r * std::cos(angle);
      v += r * std::sin(angle);
    }
    s.observations.insert(s.observations.end(), {u, v});
  }
  return s;
}

}  // namespace vistrel::testing
