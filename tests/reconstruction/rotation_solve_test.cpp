// The tripod solve end to end through the reconstruction entry.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"

namespace vistrel::testing {
namespace {

using support::ShotType;
using support::SolveMethod;

// Runs the complete tripod solve on a 200 frame synthetic shot, once for each way of treating the
// focal length, and compares the cameras with the truth. solve passes a prepared setup to the
// reconstruction entry and returns its status. The parameterised test first checks accuracy, zero
// translations and unit-length rays, then solves a second time from a new setup and expects
// exactly the same numbers.
int solve(support::SolveSetup& s, solvix::nview_reconstruction& r,
          boost::function<void()> progress = [] {}) {
  return solvix::nview_matchmove_reconstruction(
      &r, s.first_frame, s.end_frame, s.segments.data(), s.segments.data() + s.segments.size(),
      s.grid.data(), s.grid_columns, s.width, s.height, s.focal, s.cx, s.cy, s.aspect,
      s.intrinsic_mode, s.algo_mode, &s.params, progress);
}

struct ModeCase {
  const char* name;
  // The shot type tells the solver what to assume about the focal length, while zoom decides
  // whether the true focal length varies. The two have to agree in each row.
  ShotType shot_type;
  bool zoom;
};

class TripodSolve : public ::testing::TestWithParam<ModeCase> {};

TEST_P(TripodSolve, EveryFrameSolvedWithinTolerance) {
  const ModeCase& mode = GetParam();
  support::SceneRecipe scene = tripod_scene(200, mode.zoom);
  scene.drift_fraction = 0.05;
  scene.outlier_fraction = 0.002;
  const support::Shot shot = support::make_shot(scene);
  support::SolveSetup setup = support::make_solve_setup(shot.track_table(), scene.width, scene.height,
                                                        24.0, mode.shot_type, scene.focal,
                                                        SolveMethod::tripod_pan);
  solvix::nview_reconstruction r;
  // The status and the mode are asserted, since the checks below would mean little on a failed or
  // different kind of solve.
  ASSERT_EQ(solve(setup, r), 3);
  ASSERT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.cameras.size(), 200u);
  const CameraErrors e = camera_errors(r, shot);
  // At a focal length of 1500, 0.05 degrees is about 1.3 px at the image centre, and a relative
  // focal error of 0.005 is 7.5 px.
  EXPECT_LE(e.max_rotation_deg, 0.05) << "focal " << e.max_focal_rel;
  EXPECT_LE(e.max_focal_rel, 0.005);
  for (const auto& [frame, camera] : r.cameras)
    for (double t : camera.translation) EXPECT_EQ(t, 0.0);
  ASSERT_EQ(r.points3d.size(), r.points2d.size());
  for (const auto& p : r.points3d)
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-12);

  solvix::nview_reconstruction again;
  // solve takes its setup by non-const reference and hands out a pointer to the parameters, so the
  // repeat gets a newly built setup instead of one the first run may have changed.
  support::SolveSetup setup2 = support::make_solve_setup(shot.track_table(), scene.width,
                                                         scene.height, 24.0, mode.shot_type,
                                                         scene.focal, SolveMethod::tripod_pan);
  solve(setup2, again);
  ASSERT_EQ(again.cameras.size(), r.cameras.size());
  for (const auto& [frame, camera] : r.cameras) {
    // With equal camera counts, a lookup by at that throws for a missing frame also shows that
    // both runs solved the same frames.
    EXPECT_EQ(again.cameras.at(frame).rotation, camera.rotation);
    EXPECT_EQ(again.cameras.at(frame).focal, camera.focal);
  }
  EXPECT_EQ(again.points3d, r.points3d);
}

INSTANTIATE_TEST_SUITE_P(Modes, TripodSolve,
                         ::testing::Values(ModeCase{"known_focal", ShotType::specify_angle, false},
                                           ModeCase{"shared_focal", ShotType::fixed_angle, false},
                                           ModeCase{"zoom", ShotType::variable_zoom, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vistrel::testing
