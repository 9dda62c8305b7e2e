// A metric reconstruction of known truth for the self-calibration tests:
// cameras around a point cloud in general motion, stored in normalised
// image coordinates with a start focal that each true focal is a factor of,
// and its projective copy under a random 4x4 transform.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Dense>

#include "solvix/math/nview_reconstruction.h"
#include "tests/support/pinhole_camera.h"
#include "tests/support/random.h"
#include "tests/support/reconstruction_checks.h"

namespace vistrel::testing {

struct MetricScene {
  std::vector<Eigen::Matrix3d> R;  // world to camera, frame order
  std::vector<Eigen::Vector3d> t;
  std::vector<double> factors;     // true focal / start focal
  std::vector<Eigen::Vector3d> points;
  double start_focal = 1000.0;
  std::vector<std::uint64_t> frames;

  // Cameras diag(factor, factor, 1) [R | t] in normalised coordinates, the
  // points as they are: a projective reconstruction whose frame is metric.
  solvix::nview_reconstruction reconstruction(std::uint64_t ref0, std::uint64_t ref1) const {
    solvix::nview_reconstruction r;
    r.mode = solvix::mode_projective;
    r.ref0_index = frames[ref0];
    r.ref1_index = frames[ref1];
    for (std::size_t i = 0; i < R.size(); ++i) {
      solvix::nview_camera c;
      c.focal = start_focal;
      c.cx = 960.0;
      c.cy = 540.0;
      const Eigen::Vector3d k(factors[i], factors[i], 1.0);
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) c.rotation[3 * a + b] = k(a) * R[i](a, b);
        c.translation[a] = k(a) * t[i](a);
      }
      r.cameras[frames[i]] = c;
    }
    for (std::size_t j = 0; j < points.size(); ++j) {
      r.points3d.push_back({points[j].x(), points[j].y(), points[j].z()});
      r.points3d_tracks.push_back(j);
    }
    return r;
  }
};

inline MetricScene make_metric_scene(std::size_t cameras, std::size_t points, std::uint64_t seed,
                                     std::vector<double> factors = {}) {
  support::Random random(seed);
  MetricScene s;
  if (factors.empty()) factors.assign(cameras, 1.3);
  s.factors = factors;
  for (std::size_t i = 0; i < cameras; ++i) {
    const double azimuth = 0.35 * static_cast<double>(i) + random.uniform(-0.05, 0.05);
    const Eigen::Vector3d centre(9.0 * std::sin(azimuth), random.uniform(-2.0, 2.0),
                                 -9.0 * std::cos(azimuth));
    // Look at the cloud, rolled a little.
    const Eigen::Vector3d forward = (Eigen::Vector3d(random.uniform(-0.5, 0.5), 0, 0) - centre).normalized();
    const Eigen::Vector3d right = Eigen::Vector3d::UnitY().cross(forward).normalized();
    const Eigen::Vector3d down = forward.cross(right);
    Eigen::Matrix3d R;
    R.row(0) = right;
    R.row(1) = down;
    R.row(2) = forward;
    R = support::axis_angle(Eigen::Vector3d::UnitZ(), random.uniform(-0.2, 0.2)) * R;
    s.R.push_back(R);
    s.t.push_back(-R * centre);
    s.frames.push_back(10 * i + 3);
  }
  for (std::size_t j = 0; j < points; ++j)
    s.points.emplace_back(random.uniform(-2, 2), random.uniform(-2, 2), random.uniform(-2, 2));
  return s;
}

// A well-conditioned random 4x4 transform.
inline Eigen::Matrix4d random_transform(std::uint64_t seed) {
  support::Random random(seed);
  Eigen::Matrix4d H = Eigen::Matrix4d::Identity();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) H(i, j) += random.uniform(-0.3, 0.3);
  H(3, 3) = 1.0;
  return H;
}

// Pixel of every point in every camera (frame order, then point order)
// under the reconstruction's own cameras and focals.
inline std::vector<Eigen::Vector2d> pixels(const solvix::nview_reconstruction& r) {
  std::vector<Eigen::Vector2d> out;
  for (const auto& [frame, c] : r.cameras)
    for (const auto& X : r.points3d) {
      Eigen::Vector3d x;
      for (int a = 0; a < 3; ++a)
        x(a) = c.rotation[3 * a] * X[0] + c.rotation[3 * a + 1] * X[1] +
               c.rotation[3 * a + 2] * X[2] + c.translation[a];
      out.emplace_back(c.focal * x(0) / x(2) + c.cx, c.focal * c.aspect * x(1) / x(2) + c.cy);
    }
  return out;
}

}  // namespace vistrel::testing
