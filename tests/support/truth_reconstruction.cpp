/*
 * Re-expresses a shot's cameras and track points relative to the first chosen frame, dividing
 * lengths by one baseline, and converts a stored camera back to a PinholeCamera.
 */
#include "tests/support/truth_reconstruction.h"

namespace vistrel::support {

solvix::nview_reconstruction truth_reconstruction(const Shot& shot, const SolveSetup& setup,
                                                  const std::vector<std::size_t>& frames) {
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_euclidean;
  r.ref0_index = frames.front();
  r.ref1_index = frames.back();
  const PinholeCamera& c0 = shot.cameras[frames.front()];
  // The frames must not be empty, and C must differ between the first and last one, because this
  // length divides translations and points alike.
  const double scale = (shot.cameras[frames.back()].C - c0.C).norm();
  for (const std::size_t f : frames) {
    const PinholeCamera& c = shot.cameras[f];
    const Eigen::Matrix3d R = c.R * c0.R.transpose();
    // Follows from putting X = c0.R^T x0 + c0.C into c.R (X - c.C); the first frame gets zero.
    const Eigen::Vector3d t = c.R * (c0.C - c.C) / scale;
    double block[12];
    // Row-major order: i = 5 reads R(1, 2).
    for (int i = 0; i < 9; ++i) block[i] = R(i / 3, i % 3);
    for (int i = 0; i < 3; ++i) block[9 + i] = t(i);
    r.cameras[f] = solvix::nview_camera(0, {c.f, setup.cx, setup.cy, setup.aspect}, block);
  }
  for_each_track_seen_twice(shot, setup, frames, [&](std::size_t t, const Eigen::Vector3d& world) {
    const Eigen::Vector3d X = c0.to_camera(world) / scale;
    r.points3d.push_back({X.x(), X.y(), X.z()});
    r.points3d_tracks.push_back(t);
  });
  return r;
}

PinholeCamera pinhole_of(const solvix::nview_camera& camera) {
  PinholeCamera p;
  Eigen::Vector3d t;
  for (int i = 0; i < 9; ++i) p.R(i / 3, i % 3) = camera.rotation[i];
  for (int i = 0; i < 3; ++i) t(i) = camera.translation[i];
  // Inverts t = -R C, with R^T standing in for the inverse of a rotation.
  p.C = -p.R.transpose() * t;
  p.f = camera.focal;
  p.cx = camera.cx;
  p.cy = camera.cy;
  p.aspect = camera.aspect;
  return p;
}

}  // namespace vistrel::support
