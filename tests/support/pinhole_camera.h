#pragma once

#include <array>

#include <Eigen/Core>

namespace vistrel::support {

// A camera of known truth. R maps world to camera coordinates about the centre
// C: X_c = R (X - C). A camera point (u, v, w) shows at the pixel
// (f u / w + cx, f aspect v / w + cy); x grows to the right, y downwards.
struct PinholeCamera {
  Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
  Eigen::Vector3d C = Eigen::Vector3d::Zero();
  double f = 1000.0;   // focal length in pixels
  double cx = 0.0;     // principal point in pixels
  double cy = 0.0;
  double aspect = 1.0; // vertical focal length is f * aspect

  Eigen::Vector3d to_camera(const Eigen::Vector3d& X) const { return R * (X - C); }
  // Translation of X_c = R X + t.
  Eigen::Vector3d t() const { return -R * C; }
  Eigen::Matrix3d K() const;
  // Pixel of a camera-frame point; w must not be 0.
  Eigen::Vector2d pixel_of_camera_point(const Eigen::Vector3d& Xc) const;
  Eigen::Vector2d project(const Eigen::Vector3d& X) const {
    return pixel_of_camera_point(to_camera(X));
  }
  bool in_front(const Eigen::Vector3d& X) const { return to_camera(X).z() > 0.0; }
  // Unit world direction of the ray through a pixel.
  Eigen::Vector3d ray(const Eigen::Vector2d& pixel) const;

  // Rotation row by row, and K row by row, for code that takes plain arrays.
  std::array<double, 9> rotation_row_major() const;
  std::array<double, 9> K_row_major() const;
};

// Right-handed rotation by angle (radians) about a unit axis.
Eigen::Matrix3d axis_angle(const Eigen::Vector3d& axis, double angle);
// Angle in radians of the rotation A B^T, the angle between two rotations.
double rotation_angle_between(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B);
// Cross-product matrix: skew(a) b = a x b.
Eigen::Matrix3d skew(const Eigen::Vector3d& a);

}  // namespace vistrel::support
