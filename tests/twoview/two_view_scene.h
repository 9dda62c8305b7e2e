// Synthetic two-view scenes of known truth for the two-view tests: first
// camera [I | 0], second [R | t] with |t| = 1, points in front of both.
#pragma once

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace solvix::test {

inline Eigen::Matrix3d cross_matrix(const Eigen::Vector3d& v) {
  Eigen::Matrix3d m;
  m << 0, -v.z(), v.y(), v.z(), 0, -v.x(), -v.y(), v.x(), 0;
  return m;
}

// Row-major nine doubles of a matrix, and back.
inline std::vector<double> row_major(const Eigen::Matrix3d& m) {
  std::vector<double> v(9);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) v[3 * r + c] = m(r, c);
  return v;
}

inline Eigen::Matrix3d from_row_major(const double* v) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = v[3 * r + c];
  return m;
}

inline Eigen::Matrix3d random_rotation(double max_angle_rad, std::mt19937& rng) {
  std::normal_distribution<double> g;
  std::uniform_real_distribution<double> u(0.0, max_angle_rad);
  const Eigen::Vector3d axis = Eigen::Vector3d(g(rng), g(rng), g(rng)).normalized();
  return Eigen::AngleAxisd(u(rng), axis).toRotationMatrix();
}

inline Eigen::Vector3d random_unit(std::mt19937& rng) {
  std::normal_distribution<double> g;
  return Eigen::Vector3d(g(rng), g(rng), g(rng)).normalized();
}

// Intrinsics focal, cx, cy, aspect; K = [[f, 0, cx], [0, f a, cy], [0, 0, 1]].
struct intrinsics4 {
  double focal = 1.0, cx = 0.0, cy = 0.0, aspect = 1.0;

  Eigen::Matrix3d matrix() const {
    Eigen::Matrix3d k;
    k << focal, 0, cx, 0, focal * aspect, cy, 0, 0, 1;
    return k;
  }
  Eigen::Vector2d to_pixels(const Eigen::Vector3d& camera_point) const {
    return {focal * camera_point.x() / camera_point.z() + cx,
            focal * aspect * camera_point.y() / camera_point.z() + cy};
  }
};

struct two_view_scene {
  Eigen::Matrix3d rotation;
  Eigen::Vector3d translation;
  intrinsics4 k1, k2;
  std::vector<Eigen::Vector3d> points;   // world = first camera frame
  std::vector<Eigen::Vector2d> view1;    // pixels (normalised when K = I)
  std::vector<Eigen::Vector2d> view2;
  std::vector<std::uint32_t> inlier;     // 1 unless made a gross outlier

  Eigen::Matrix3d essential() const { return cross_matrix(translation) * rotation; }
  Eigen::Matrix3d fundamental() const {
    return k2.matrix().inverse().transpose() * essential() * k1.matrix().inverse();
  }
  // Interleaved (x, y) arrays, as the estimators take them.
  std::vector<double> interleaved(const std::vector<Eigen::Vector2d>& v) const {
    std::vector<double> out;
    for (const auto& p : v) {
      out.push_back(p.x());
      out.push_back(p.y());
    }
    return out;
  }
};

struct scene_options {
  double max_angle_rad = 30.0 * M_PI / 180.0;
  double min_depth = 2.0, max_depth = 10.0;
  double field = 0.5;       // points within this tangent of the first axis
  double noise_px = 0.0;    // Gaussian noise per coordinate
  double outlier_ratio = 0.0;
  double outlier_min_px = 0.0;  // gross outliers move at least this far off their epipolar line
  intrinsics4 k1{}, k2{};
};

// Distance in pixels of x2 from the epipolar line F x1.
inline double epipolar_distance(const Eigen::Matrix3d& f, const Eigen::Vector2d& x1,
                                const Eigen::Vector2d& x2) {
  const Eigen::Vector3d line = f * x1.homogeneous();
  return std::abs(line.dot(x2.homogeneous())) / line.head<2>().norm();
}

inline two_view_scene make_scene(std::size_t n, std::mt19937& rng, const scene_options& o = {}) {
  two_view_scene s;
  s.k1 = o.k1;
  s.k2 = o.k2;
  s.rotation = random_rotation(o.max_angle_rad, rng);
  s.translation = random_unit(rng);
  std::uniform_real_distribution<double> depth(o.min_depth, o.max_depth), lateral(-o.field, o.field);
  std::normal_distribution<double> noise(0.0, o.noise_px > 0 ? o.noise_px : 1.0);
  while (s.points.size() < n) {
    const double z = depth(rng);
    const Eigen::Vector3d x(lateral(rng) * z, lateral(rng) * z, z);
    const Eigen::Vector3d x2 = s.rotation * x + s.translation;
    if (x2.z() < 0.5) continue;
    s.points.push_back(x);
    s.view1.push_back(s.k1.to_pixels(x));
    s.view2.push_back(s.k2.to_pixels(x2));
    s.inlier.push_back(1);
  }
  if (o.noise_px > 0)
    for (std::size_t i = 0; i < n; ++i) {
      s.view1[i] += Eigen::Vector2d(noise(rng), noise(rng));
      s.view2[i] += Eigen::Vector2d(noise(rng), noise(rng));
    }
  // Gross outliers at evenly spread indices: the second-view point moves along
  // the epipolar line's normal by a random distance beyond the minimum.
  const Eigen::Matrix3d f = s.fundamental();
  const std::size_t outliers = static_cast<std::size_t>(std::llround(o.outlier_ratio * n));
  std::uniform_real_distribution<double> extra(0.0, 2.0 * o.outlier_min_px + 1.0);
  std::bernoulli_distribution sign;
  for (std::size_t j = 0; j < outliers; ++j) {
    const std::size_t i = j * n / outliers;
    const Eigen::Vector3d line = f * s.view1[i].homogeneous();
    const Eigen::Vector2d normal = line.head<2>().normalized();
    const double shift = (o.outlier_min_px + extra(rng)) * (sign(rng) ? 1.0 : -1.0);
    s.view2[i] += shift * normal;
    s.inlier[i] = 0;
  }
  return s;
}

// The five-point solve's input from a scene's first five pairs: the
// first-view (x, y) pairs, then the second-view ones.
inline std::array<double, 20> five_point_sample(const two_view_scene& s) {
  std::array<double, 20> p{};
  for (int i = 0; i < 5; ++i) {
    p[2 * i] = s.view1[i].x();
    p[2 * i + 1] = s.view1[i].y();
    p[10 + 2 * i] = s.view2[i].x();
    p[11 + 2 * i] = s.view2[i].y();
  }
  return p;
}

}  // namespace solvix::test
