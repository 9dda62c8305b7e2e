// The truth of a planar shot as the planar solve sees it, in the frame of a
// reference camera ref0 scaled so that the ground lies at distance 1 from
// it: the unit normal n with n.P = 1, and per frame the pose (R_i, t_i) and
// the plane-to-image homography H_i = R_i + t_i n^T, so that a plane point
// (X, Y) (the ray (X, Y, 1) of ref0) shows in frame i along H_i (X, Y, 1).
#pragma once

#include <vector>

#include <Eigen/Core>

#include "tests/support/scene.h"

namespace vistrel::support {

struct PlanarTruth {
  int ref0 = 0;
  Eigen::Vector3d normal = Eigen::Vector3d::UnitZ();  // unit, in the ref0 frame
  double height = 1.0;  // distance of ref0's centre from the ground, world units
  std::vector<Eigen::Matrix3d> rotations;     // per frame, world-of-ref0 to camera
  std::vector<Eigen::Vector3d> translations;  // per frame, at the unit scale
  std::vector<Eigen::Matrix3d> homographies;  // per frame, exact (trace not fixed)

  // (X, Y) of a world point of the ground.
  Eigen::Vector2d plane_point(const Shot& shot, const Eigen::Vector3d& world) const;
  // H_i divided by the mean of its diagonal, the form the solve stores.
  Eigen::Matrix3d normalised_homography(int frame) const;
};

// Needs a planar shot (the ground y = ground_depth in world units).
PlanarTruth planar_truth(const Shot& shot, int ref0);

}  // namespace vistrel::support
