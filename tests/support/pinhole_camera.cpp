/*
 * Implements the pinhole model and a few rotation helpers. Projection and ray() are inverses up to
 * depth: one divides by z and applies the focal lengths and principal point, the other undoes
 * these and turns the direction back into world axes.
 */
#include "tests/support/pinhole_camera.h"

#include <cmath>

#include <Eigen/Geometry>

namespace vistrel::support {

Eigen::Matrix3d PinholeCamera::K() const {
  Eigen::Matrix3d k;
  k << f, 0.0, cx, 0.0, f * aspect, cy, 0.0, 0.0, 1.0;
  return k;
}

Eigen::Vector2d PinholeCamera::pixel_of_camera_point(const Eigen::Vector3d& Xc) const {
  return {f * Xc.x() / Xc.z() + cx, f * aspect * Xc.y() / Xc.z() + cy};
}

Eigen::Vector3d PinholeCamera::ray(const Eigen::Vector2d& pixel) const {
  // Undoes K at depth 1. The centre is not added, because the result is a direction and not a
  // point.
  const Eigen::Vector3d d((pixel.x() - cx) / f, (pixel.y() - cy) / (f * aspect), 1.0);
  return (R.transpose() * d).normalized();
}

namespace {
std::array<double, 9> row_major(const Eigen::Matrix3d& m) {
  std::array<double, 9> out{};
  // Eigen stores matrices by column unless told otherwise, so copying the raw data would yield the
  // transpose.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = m(r, c);
  return out;
}
}  // namespace

std::array<double, 9> PinholeCamera::rotation_row_major() const { return row_major(R); }
std::array<double, 9> PinholeCamera::K_row_major() const { return row_major(K()); }

Eigen::Matrix3d axis_angle(const Eigen::Vector3d& axis, double angle) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

double rotation_angle_between(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B) {
  // The axis-angle form stays accurate near 0 where acos of the trace does not.
  const Eigen::AngleAxisd aa(Eigen::Matrix3d(A * B.transpose()));
  return std::abs(aa.angle());
}

Eigen::Matrix3d skew(const Eigen::Vector3d& a) {
  Eigen::Matrix3d s;
  s << 0.0, -a.z(), a.y(), a.z(), 0.0, -a.x(), -a.y(), a.x(), 0.0;
  return s;
}

}  // namespace vistrel::support
