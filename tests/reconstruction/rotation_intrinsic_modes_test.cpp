// Every step of the tripod solve that takes an intrinsic mode, on a pan
// whose focal swings by 15 %: mode 0 keeps the focal it is given, mode 1
// leaves one focal for all cameras, mode 2 follows the zoom.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "solvix/reconstruction/rotation_bundle_adjustment.h"
#include "solvix/reconstruction/rotation_keyframes.h"
#include "solvix/reconstruction/rotation_nonkeyframes.h"
#include "solvix/reconstruction/twoview_rotation.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/focal_mode_checks.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

struct ZoomPan {
  support::Shot shot;
  support::SolveSetup setup;

  double focal(std::size_t frame) const { return shot.cameras[frame].f; }
  support::focal_truth truth() const {
    return [this](std::size_t frame) { return focal(frame); };
  }
};

const ZoomPan& zoom_pan() {
  static const ZoomPan pan = [] {
    support::SceneRecipe scene = tripod_scene(41, true);
    scene.min_track_length = 25;
    ZoomPan p{support::make_shot(scene), {}};
    p.setup = support::make_solve_setup(p.shot.track_table(), scene.width, scene.height, 24.0,
                                        support::ShotType::variable_zoom, scene.focal,
                                        support::SolveMethod::tripod_pan);
    return p;
  }();
  return pan;
}

const std::uint32_t kModes[] = {solvix::intrinsic_focal_known, solvix::intrinsic_shared_focal,
                                solvix::intrinsic_focal_per_frame};
const double kKnownFocal = 1500.0;

std::string name_of(std::uint32_t mode) { return "mode " + std::to_string(mode); }

// The exact cameras and rays of `frames`, each camera with the focal a solve
// in `mode` would hand on: the known focal (mode 0), one focal for the shot
// (mode 1, the first frame's true one) or its own true focal (mode 2).
solvix::nview_reconstruction start_for(std::uint32_t mode, const std::vector<std::size_t>& frames) {
  const ZoomPan& p = zoom_pan();
  solvix::nview_reconstruction r = exact_reconstruction(p.shot, p.setup, frames);
  for (auto& [frame, camera] : r.cameras) {
    if (mode == solvix::intrinsic_focal_known) camera.focal = kKnownFocal;
    if (mode == solvix::intrinsic_shared_focal) camera.focal = p.focal(frames.front());
  }
  return r;
}

TEST(RotationIntrinsicModes, TwoViewComputation) {
  const ZoomPan& p = zoom_pan();
  const support::SolveSetup& s = p.setup;
  // Frame 10 is near the top of the zoom, 15 % longer than frame 0.
  const std::size_t a = 0, b = 10;
  std::vector<std::pair<double, double>> pa, pb;
  for (const solvix::track_segment& t : s.segments) {
    if (!t.observes(static_cast<std::int32_t>(a)) || !t.observes(static_cast<std::int32_t>(b))) continue;
    const auto& ca = s.grid[a * s.grid_columns + static_cast<std::size_t>(t.column)];
    const auto& cb = s.grid[b * s.grid_columns + static_cast<std::size_t>(t.column)];
    pa.emplace_back(ca.x, ca.y);
    pb.emplace_back(cb.x, cb.y);
  }
  ASSERT_GT(pa.size(), 50u);
  for (const std::uint32_t mode : kModes) {
    // Modes 1 and 2 start from focals 5 % and 10 % off the truth.
    solvix::camera_map given;
    given[a].focal = mode == solvix::intrinsic_focal_known ? p.focal(a) : 1.05 * p.focal(a);
    given[b].focal = mode == solvix::intrinsic_focal_known ? p.focal(b) : 0.9 * p.focal(b);
    double focal_a = given[a].focal, focal_b = given[b].focal;
    double rotation[9];
    std::mt19937 rng(5489u);
    support::LogCapture log;
    ASSERT_EQ(solvix::twoview_computation_rotation(
                  rotation, focal_a, focal_b, pa.size(), pa.data(), pb.data(), s.cx, s.cy,
                  s.aspect, s.cx, s.cy, s.aspect, mode, s.params.twoview_ransac_threshold_planar,
                  0.995, 1000, 50, 3, rng, [] {}),
              0)
        << name_of(mode);
    solvix::camera_map result = given;
    result[a].focal = focal_a;
    result[b].focal = focal_b;
    support::expect_focals_as_mode(mode, given, result, p.truth(), 0.005, 0.0, name_of(mode));
  }
}

// Insertion pairs the new frame with camera 10. Modes 0 and 1 hand it
// camera 10's focal, so they insert frame 11, whose true focal is within
// 0.2 % of it; mode 2 inserts frame 15, 4 % away, which it must find.
TEST(RotationIntrinsicModes, KeyframeInsertion) {
  const ZoomPan& p = zoom_pan();
  const support::SolveSetup& u = p.setup;
  for (const std::uint32_t mode : kModes) {
    solvix::nview_reconstruction r = exact_reconstruction(p.shot, u, {0, 10, 20});
    if (mode == solvix::intrinsic_shared_focal)
      for (auto& [frame, camera] : r.cameras) camera.focal = p.focal(10);
    const solvix::camera_map given = r.cameras;
    const std::size_t frame = mode == solvix::intrinsic_focal_per_frame ? 15 : 11;
    std::mt19937 rng(5489u);
    support::LogCapture log;
    ASSERT_GE(solvix::keyframe_insertion_rotation(
                  r, frame, u.segments.data(), u.segments.data() + u.segments.size(),
                  u.grid.data(), u.grid_columns, r.cameras.at(10).focal, u.cx, u.cy, u.aspect,
                  mode, u.params.keyframe_ransac_threshold, 1000, 0.995, 20, 3, rng, [] {}),
              0)
        << name_of(mode);
    ASSERT_EQ(r.cameras.count(frame), 1u);
    support::expect_focals_as_mode(mode, given, r.cameras, p.truth(), 0.005, p.focal(10),
                                   name_of(mode));
  }
}

TEST(RotationIntrinsicModes, WholeAdjustment) {
  const ZoomPan& p = zoom_pan();
  const support::SolveSetup& u = p.setup;
  for (const std::uint32_t mode : kModes) {
    solvix::nview_reconstruction r = exact_reconstruction(p.shot, u, {0, 5, 10, 15, 20, 25, 30});
    // Every focal off the truth by 2 %, up and down by turns.
    for (auto& [frame, camera] : r.cameras) camera.focal *= frame % 10 == 0 ? 1.02 : 0.98;
    const solvix::camera_map given = r.cameras;
    support::LogCapture log;
    ASSERT_EQ(solvix::nview_bundle_adjustment_rotation(r, u.segments.data(), u.grid.data(),
                                                       u.grid_columns, mode, 50, 3, [] {}),
              0)
        << name_of(mode);
    support::expect_focals_as_mode(mode, given, r.cameras, p.truth(), 0.003, 0.0, name_of(mode));
  }
}

TEST(RotationIntrinsicModes, NonkeyframePass) {
  const ZoomPan& p = zoom_pan();
  const support::SolveSetup& u = p.setup;
  for (const std::uint32_t mode : kModes) {
    solvix::nview_reconstruction r = start_for(mode, {0, 10, 20, 30, 40});
    const solvix::camera_map given = r.cameras;
    support::LogCapture log;
    solvix::nonkeyframe_reconstruction_rotation(r, u.segments.data(), u.grid.data(),
                                                u.grid_columns, u.cx, u.cy, u.aspect, mode,
                                                u.params, [] {});
    ASSERT_EQ(r.cameras.size(), 41u) << name_of(mode);
    support::expect_focals_as_mode(mode, given, r.cameras, p.truth(), 0.005, kKnownFocal,
                                   name_of(mode));
  }
}

}  // namespace
}  // namespace vistrel::testing
