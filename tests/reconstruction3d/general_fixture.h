// General shots of known truth for the keyframe and outlier tests: a moving
// camera over 3D points, its solve set-up, the truth reconstruction of
// chosen frames, and the true camera of any frame in that reconstruction's
// gauge.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "solvix/math/nview_reconstruction.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace vistrel::testing {

inline support::SceneRecipe general_scene(int frames, double noise = 0.0, std::uint64_t seed = 5489) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::general;
  scene.frames = frames;
  scene.focal = 1500.0;
  scene.points = 2000;
  scene.slots = 250;
  scene.live_tracks = 200;
  scene.min_track_length = 20;
  scene.max_track_length = 60;
  scene.noise_sigma = noise;
  scene.travel = 4.0;
  scene.seed = seed;
  return scene;
}

struct GeneralShot {
  support::Shot shot;
  support::SolveSetup setup;

  explicit GeneralShot(const support::SceneRecipe& scene)
      : shot(support::make_shot(scene)),
        setup(support::make_solve_setup(shot.track_table(), scene.width, scene.height, 24.0,
                                        support::ShotType::specify_angle, scene.focal,
                                        support::SolveMethod::typical)) {}

  const solvix::track_segment* segments() const { return setup.segments.data(); }
  const solvix::track_segment* segments_end() const {
    return setup.segments.data() + setup.segments.size();
  }

  // The truth of `frames` (the first is ref0, the last ref1).
  solvix::nview_reconstruction truth(const std::vector<std::size_t>& frames) const {
    return support::truth_reconstruction(shot, setup, frames);
  }

  // The true camera of `frame` in the gauge of truth(frames).
  solvix::nview_camera camera_in_gauge(const std::vector<std::size_t>& frames,
                                       std::size_t frame) const {
    const support::PinholeCamera& c0 = shot.cameras[frames.front()];
    const double scale = (shot.cameras[frames.back()].C - c0.C).norm();
    const support::PinholeCamera& c = shot.cameras[frame];
    const Eigen::Matrix3d R = c.R * c0.R.transpose();
    const Eigen::Vector3d t = c.R * (c0.C - c.C) / scale;
    double block[12];
    for (int i = 0; i < 9; ++i) block[i] = R(i / 3, i % 3);
    for (int i = 0; i < 3; ++i) block[9 + i] = t(i);
    return solvix::nview_camera(0, {c.f, setup.cx, setup.cy, setup.aspect}, block);
  }
};

inline double pose_difference(const solvix::nview_camera& a, const solvix::nview_camera& b) {
  double d = 0.0;
  for (int i = 0; i < 9; ++i) d = std::max(d, std::fabs(a.rotation[i] - b.rotation[i]));
  for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(a.translation[i] - b.translation[i]));
  return d;
}

// Largest pixel error of the reconstruction's points in the cameras whose
// frames their tracks observe.
inline double largest_reprojection_error(const solvix::nview_reconstruction& r,
                                         const GeneralShot& g) {
  double worst = 0.0;
  for (const auto& [frame, c] : r.cameras)
    for (std::size_t i = 0; i < r.points3d.size(); ++i) {
      const solvix::track_segment& s = g.setup.segments[r.points3d_tracks[i]];
      if (!s.observes(static_cast<std::int32_t>(frame))) continue;
      const auto& X = r.points3d[i];
      double x[3];
      for (int a = 0; a < 3; ++a)
        x[a] = c.rotation[3 * a] * X[0] + c.rotation[3 * a + 1] * X[1] +
               c.rotation[3 * a + 2] * X[2] + c.translation[a];
      const auto& cell = g.setup.grid[frame * g.setup.grid_columns + s.column];
      worst = std::max(worst, std::hypot(c.focal * x[0] / x[2] + c.cx - cell.x,
                                         c.focal * c.aspect * x[1] / x[2] + c.cy - cell.y));
    }
  return worst;
}

}  // namespace vistrel::testing
