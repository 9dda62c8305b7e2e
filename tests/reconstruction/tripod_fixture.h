// Tripod shots of known truth and the checks the solve tests share.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "solvix/math/nview_reconstruction.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace vistrel::testing {

// Supplies the tripod scene recipe and the truth comparisons used with it. camera_errors reduces a
// finished solve to its worst rotation and focal errors, using to_eigen and angle_deg, while
// exact_reconstruction goes the other way and fills a reconstruction from the true cameras. Both
// express rotations relative to a reference frame, because a rotation-only solve cannot know the
// shot's absolute orientation.
inline support::SceneRecipe tripod_scene(int frames, bool zoom, std::uint64_t seed = 5489) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::tripod;
  scene.focal_model = zoom ? support::FocalModel::zoom : support::FocalModel::fixed;
  scene.frames = frames;
  scene.focal = 1500.0;
  scene.points = 3000;
  scene.slots = 400;
  scene.live_tracks = 350;
  scene.min_track_length = 30;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.3;
  scene.pan_degrees = 20.0;
  scene.seed = seed;
  return scene;
}

// The nine values are row-major, so r[5] becomes m(1, 2).
inline Eigen::Matrix3d to_eigen(const std::array<double, 9>& r) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r[3 * i + j];
  return m;
}

inline double angle_deg(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
  // The trace of a rotation by angle x is 1 + 2 cos x. Rounding can push the cosine of two nearly
  // equal rotations just past 1, where acos would return NaN, hence the clamp.
  const double c = std::clamp(((a * b.transpose()).trace() - 1.0) / 2.0, -1.0, 1.0);
  return std::acos(c) * 180.0 / 3.14159265358979323846;
}

// Both maxima start at zero and stay there when no camera was solved, so a caller has to check the
// number of cameras as well.
struct CameraErrors {
  double max_rotation_deg = 0.0;
  double max_focal_rel = 0.0;
};

// Rotations compared in the gauge of the reference frame ref0:
// R_f against R_f^true (R_ref0^true)^T.
inline CameraErrors camera_errors(const solvix::nview_reconstruction& r,
                                  const support::Shot& shot) {
  CameraErrors e;
  const auto ref = static_cast<int>(r.ref0_index);
  // Right-multiplying by this transpose turns the true rotation of ref0 into the identity and
  // every other one into its rotation relative to ref0.
  const Eigen::Matrix3d gauge = shot.cameras[ref].R.transpose();
  for (const auto& [frame, camera] : r.cameras) {
    const support::PinholeCamera& truth = shot.cameras[frame];
    e.max_rotation_deg = std::max(e.max_rotation_deg,
                                  angle_deg(to_eigen(camera.rotation), truth.R * gauge));
    e.max_focal_rel = std::max(e.max_focal_rel, std::fabs(camera.focal / truth.f - 1.0));
  }
  return e;
}

}  // namespace vistrel::testing

namespace vistrel::testing {

// The reconstruction a perfect solve would hold at `frames`: the true
// cameras in the gauge of the first frame and the true ray of every track
// seen at two of them.
inline solvix::nview_reconstruction exact_reconstruction(const support::Shot& shot,
                                                         const support::SolveSetup& setup,
                                                         const std::vector<std::size_t>& frames) {
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_rotation_only;
  // The first listed frame sets the gauge, so frames must not be empty.
  r.ref0_index = frames.front();
  const Eigen::Matrix3d R0 = shot.cameras[frames.front()].R;
  for (const std::size_t f : frames) {
    const Eigen::Matrix3d R = shot.cameras[f].R * R0.transpose();
    // The first nine entries take the rotation row by row; the last three stay zero as the
    // translation of a camera that only turns.
    double block[12] = {};
    for (int i = 0; i < 9; ++i) block[i] = R(i / 3, i % 3);
    r.cameras[f] = solvix::nview_camera(0, {shot.cameras[f].f, setup.cx, setup.cy, setup.aspect},
                                        block);
  }
  support::for_each_track_seen_twice(shot, setup, frames, [&](std::size_t t, const Eigen::Vector3d& X) {
    // Only the direction of the point matters to a rotating camera, so its length is dropped
    // before the ray is turned into the gauge of the first frame.
    const Eigen::Vector3d d = R0 * X.normalized();
    // The ray is stored as two angles, elevation from z first and azimuth in the x-y plane second:
    // (0, 1, 0) gives 0 and pi/2. The track index is pushed in the same step to keep both lists
    // parallel.
    r.points2d.emplace_back(std::asin(d.z()), std::atan2(d.y(), d.x()));
    r.points2d_tracks.push_back(t);
  });
  return r;
}

}  // namespace vistrel::testing
