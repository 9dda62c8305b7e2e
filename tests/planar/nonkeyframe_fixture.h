// Euclidean shots of known truth for the non-keyframe pass: a general scene
// without noise or drift, its solve set-up, and the truth reconstruction of
// chosen keyframes.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Core>

#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace vistrel::testing {

inline support::SceneRecipe exact_scene(int frames, std::uint64_t seed = 5489) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::general;
  scene.frames = frames;
  scene.focal = 1500.0;
  scene.points = 2500;
  scene.slots = 300;
  scene.live_tracks = 250;
  scene.min_track_length = 25;
  scene.max_track_length = 90;
  scene.noise_sigma = 0.0;
  scene.travel = 4.0;
  scene.seed = seed;
  return scene;
}

struct ExactShot {
  support::Shot shot;
  support::SolveSetup setup;

  explicit ExactShot(const support::SceneRecipe& scene)
      : shot(support::make_shot(scene)),
        setup(support::make_solve_setup(shot.track_table(), scene.width, scene.height, 24.0,
                                        support::ShotType::specify_angle, scene.focal,
                                        support::SolveMethod::typical)) {}

  solvix::nview_reconstruction truth(const std::vector<std::size_t>& frames) const {
    return support::truth_reconstruction(shot, setup, frames);
  }
};

inline std::vector<std::size_t> every(std::size_t step, std::size_t first, std::size_t end) {
  std::vector<std::size_t> frames;
  for (std::size_t f = first; f < end; f += step) frames.push_back(f);
  return frames;
}

// Largest entry difference of a camera's pose from the truth's (in the
// truth reconstruction's gauge).
inline double pose_difference(const solvix::nview_camera& a, const solvix::nview_camera& b) {
  double d = 0.0;
  for (int i = 0; i < 9; ++i) d = std::max(d, std::fabs(a.rotation[i] - b.rotation[i]));
  for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(a.translation[i] - b.translation[i]));
  return d;
}

}  // namespace vistrel::testing
