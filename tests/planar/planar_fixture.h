// Ground shots of known truth for the planar solve's pieces: the shot, its
// planar truth in the gauge of a reference frame, and adjuster problems of
// chosen frames built straight from that truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/optim/planar_adjusters/planar_adjusters.h"
#include "solvix/optim/sba_2d_problem.h"
#include "tests/support/planar_truth.h"
#include "tests/support/sba_test_peer.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace vistrel::testing {

inline support::SceneRecipe ground_scene(int frames, std::uint64_t seed = 1) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::planar;
  scene.frames = frames;
  scene.focal = 1600.0;
  scene.ground_depth = 1.6;
  scene.tilt_degrees = 45.0;
  scene.pitch_degrees = 15.0;
  scene.pan_degrees = 60.0 * frames / 300.0;
  scene.roll_degrees = 5.0;
  scene.travel = 12.0 * frames / 300.0;
  scene.points = 3000;
  scene.slots = 300;
  scene.live_tracks = 250;
  scene.min_track_length = 20;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.0;
  scene.seed = seed;
  return scene;
}

// A ground shot and its planar truth in the gauge of frame `ref0`.
struct GroundTruth {
  support::Shot shot;
  support::PlanarTruth truth;
  GroundTruth(const support::SceneRecipe& scene, int ref0)
      : shot(support::make_shot(scene)), truth(support::planar_truth(shot, ref0)) {}
};

// The engine's start on an adjuster already set up: the compact unknowns,
// the cost and the Jacobian there.
template <class Adjuster>
void evaluate_at_start(Adjuster& adjuster, std::vector<double>& x, std::vector<double>& f) {
  x.assign(adjuster.unknown_count(), 0.0);
  f.assign(adjuster.residual_count(), 0.0);
  adjuster.pack_active(x.data());
  solvix::optim::peer_of(adjuster).compute_cost(x.data(), f.data());
  solvix::optim::peer_of(adjuster).compute_sparse_jacobian(x.data(), f.data());
}

inline std::array<double, 9> row_major(const Eigen::Matrix3d& m) {
  std::array<double, 9> a{};
  for (int i = 0; i < 9; ++i) a[i] = m(i / 3, i % 3);
  return a;
}

// Plane points of the truth seen by at least two of `frames`, with their
// observations in those frames (exact, plus Gaussian noise of `noise` px).
struct PlaneProblem {
  std::vector<std::size_t> frames;
  solvix::optim::sba_2d_problem problem;
  std::vector<Eigen::Vector2d> points;  // the true plane points, group 0's order
};

inline PlaneProblem plane_problem(const support::Shot& shot, const support::PlanarTruth& truth,
                                  const std::vector<std::size_t>& frames, double noise = 0.0,
                                  unsigned seed = 7, std::size_t max_points = 400) {
  PlaneProblem p;
  p.frames = frames;
  p.problem.camera_frames = frames;
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  auto& offsets = p.problem.observation_offsets[0];
  offsets.push_back(0);
  for (const support::TrackTruth& t : shot.tracks) {
    if (p.points.size() >= max_points) break;
    std::vector<std::size_t> seen;
    for (std::size_t c = 0; c < frames.size(); ++c)
      if (static_cast<int>(frames[c]) >= t.first_frame && static_cast<int>(frames[c]) < t.end_frame) seen.push_back(c);
    if (seen.size() < 2) continue;
    const Eigen::Vector3d& X = shot.points[static_cast<std::size_t>(t.point)];
    const Eigen::Vector2d xy = truth.plane_point(shot, X);
    p.points.push_back(xy);
    p.problem.points[0].insert(p.problem.points[0].end(), {xy.x(), xy.y()});
    for (const std::size_t c : seen) {
      const support::PinholeCamera& cam = shot.cameras[frames[c]];
      const Eigen::Vector2d px = cam.project(X);
      p.problem.observation_cameras[0].push_back(c);
      p.problem.observations[0].insert(p.problem.observations[0].end(),
                                       {px.x() + noise * gauss(rng), px.y() + noise * gauss(rng)});
      p.problem.observation_weights[0].push_back(1.0);
    }
    offsets.push_back(p.problem.observation_cameras[0].size());
  }
  return p;
}

// Homography cameras of the truth at `frames` (trace 3), the one at `ref`
// held.
inline std::vector<solvix::optim::homography_camera> homography_cameras(
    const support::Shot& shot, const support::PlanarTruth& truth,
    const std::vector<std::size_t>& frames, std::size_t ref) {
  std::vector<solvix::optim::homography_camera> cameras;
  for (const std::size_t f : frames) {
    const support::PinholeCamera& c = shot.cameras[f];
    solvix::optim::homography_camera h;
    h.focal = c.f;
    h.cx = c.cx;
    h.cy = c.cy;
    h.aspect = c.aspect;
    h.H = row_major(truth.normalised_homography(static_cast<int>(f)));
    h.free = f == ref ? 0 : 1;
    cameras.push_back(h);
  }
  return cameras;
}

// Planar euclidean cameras of the truth at `frames` with camera model `id`,
// the one at `ref` held, and the shared record.
inline std::vector<solvix::optim::sba_planar_camera> planar_cameras(
    const support::Shot& shot, const support::PlanarTruth& truth,
    const std::vector<std::size_t>& frames, std::size_t ref, std::uint32_t id) {
  std::vector<solvix::optim::sba_planar_camera> cameras;
  for (const std::size_t f : frames) {
    const support::PinholeCamera& c = shot.cameras[f];
    solvix::optim::sba_planar_camera p;
    p.R = row_major(truth.rotations[f]);
    for (int i = 0; i < 3; ++i) p.t[i] = truth.translations[f](i);
    p.intrinsics = {c.f, c.cx, c.cy, c.aspect};
    p.camera_model = id;
    p.pose_free = f == ref ? 0 : 1;
    cameras.push_back(p);
  }
  return cameras;
}

inline solvix::optim::planar_shared planar_shared_of(const support::Shot& shot,
                                                     const support::PlanarTruth& truth,
                                                     std::size_t first_frame, std::uint32_t id) {
  solvix::optim::planar_shared s;
  s.theta = std::asin(truth.normal.z());
  s.phi = std::atan2(truth.normal.y(), truth.normal.x());
  const support::PinholeCamera& c = shot.cameras[first_frame];
  s.intrinsics = {c.f, c.cx, c.cy, c.aspect};
  s.camera_model = id;
  return s;
}

// The homography reconstruction (mode 3) a perfect planar start would hold
// at `frames`: the truth's homographies (trace 3, the identity at its ref0),
// and the plane point of every track at least two of the frames see.
inline solvix::nview_reconstruction homography_reconstruction(const support::Shot& shot,
                                                              const support::SolveSetup& setup,
                                                              const support::PlanarTruth& truth,
                                                              const std::vector<std::size_t>& frames) {
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_planar;
  r.ref0_index = static_cast<std::uint64_t>(truth.ref0);
  for (const std::size_t f : frames) {
    const support::PinholeCamera& c = shot.cameras[f];
    double block[12] = {};
    const auto H = static_cast<int>(f) == truth.ref0
                       ? std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}
                       : row_major(truth.normalised_homography(static_cast<int>(f)));
    std::copy(H.begin(), H.end(), block);
    r.cameras[f] = solvix::nview_camera(0, {c.f, setup.cx, setup.cy, setup.aspect}, block);
  }
  support::for_each_track_seen_twice(shot, setup, frames, [&](std::size_t t, const Eigen::Vector3d& X) {
    const Eigen::Vector2d p = truth.plane_point(shot, X);
    r.points2d.emplace_back(p.x(), p.y());
    r.points2d_tracks.push_back(t);
  });
  return r;
}

// A ground shot with its solve set-up and its truth.
struct GroundSolve {
  support::Shot shot;
  support::SolveSetup setup;
  support::PlanarTruth truth;
  GroundSolve(const support::SceneRecipe& scene, int ref0)
      : shot(support::make_shot(scene)),
        setup(support::make_solve_setup(shot.track_table(), scene.width, scene.height, 24.0,
                                        support::ShotType::specify_angle, scene.focal,
                                        support::SolveMethod::mostly_flat)),
        truth(support::planar_truth(shot, ref0)) {}
};

}  // namespace vistrel::testing
