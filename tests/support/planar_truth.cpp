/*
 * Derives the exact planar solution from a shot's true cameras: the ground plane is expressed in
 * the reference camera's frame, then each camera's pose relative to it is combined with the plane
 * into a homography. Lengths are divided by the reference height, so the plane equation becomes
 * n.P = 1.
 */
#include "tests/support/planar_truth.h"

#include <cmath>
#include <stdexcept>

namespace vistrel::support {

PlanarTruth planar_truth(const Shot& shot, int ref0) {
  if (shot.scene.kind != SceneKind::planar) throw std::invalid_argument("planar_truth: not a planar shot");
  const PinholeCamera& c0 = shot.cameras.at(static_cast<std::size_t>(ref0));
  PlanarTruth t;
  t.ref0 = ref0;
  // World ground: e_y . X = g; in ref0's frame P = R0 (X - C0) that is
  // (R0 e_y) . P = g - C0.y.
  t.height = shot.scene.ground_depth - c0.C.y();
  t.normal = c0.R * Eigen::Vector3d::UnitY();
  // Flipping both signs leaves the plane equation unchanged and keeps the distance positive: a
  // height of -2 becomes 2 with the normal reversed.
  if (t.height < 0.0) {
    t.height = -t.height;
    t.normal = -t.normal;
  }
  for (const PinholeCamera& c : shot.cameras) {
    const Eigen::Matrix3d R = c.R * c0.R.transpose();
    const Eigen::Vector3d tr = c.R * (c0.C - c.C) / t.height;
    t.rotations.push_back(R);
    t.translations.push_back(tr);
    // On the plane n.P = 1, so R P + tr equals (R + tr n^T) P.
    t.homographies.push_back(R + tr * t.normal.transpose());
  }
  return t;
}

Eigen::Vector2d PlanarTruth::plane_point(const Shot& shot, const Eigen::Vector3d& world) const {
  const Eigen::Vector3d P = shot.cameras[static_cast<std::size_t>(ref0)].to_camera(world);
  return {P.x() / P.z(), P.y() / P.z()};
}

Eigen::Matrix3d PlanarTruth::normalised_homography(int frame) const {
  const Eigen::Matrix3d& H = homographies[static_cast<std::size_t>(frame)];
  return H / (H.trace() / 3.0);
}

}  // namespace vistrel::support
