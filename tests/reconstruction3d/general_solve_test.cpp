// The general solve end to end on 60-frame shots of known truth: every frame
// solved, cameras against the truth after the best similarity, a zooming
// lens found as a zoom, and reruns that repeat to the bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/support/log_capture.h"
#include "tests/support/reconstruction_checks.h"
#include "tests/support/scene.h"
#include "tests/support/similarity.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace vistrel::testing {
namespace {

// Every other recipe in these tests starts from this one, so a change here moves them all. The 60
// frames and the focal of 1600 are repeated as literals in the checks below and must change
// together with them. The zoom flag switches only the focal model, so the fixed and the zooming
// shot otherwise share the same settings.
support::SceneRecipe solve_scene(bool zoom, std::uint64_t seed = 7) {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::general;
  scene.focal_model = zoom ? support::FocalModel::zoom : support::FocalModel::fixed;
  scene.zoom_range = 0.2;
  scene.frames = 60;
  scene.focal = 1600.0;
  scene.points = 3000;
  scene.slots = 300;
  scene.live_tracks = 250;
  scene.min_track_length = 20;
  scene.max_track_length = 60;
  scene.noise_sigma = 0.3;
  scene.pan_degrees = 30.0;
  scene.pitch_degrees = 4.0;
  scene.roll_degrees = 2.0;
  scene.travel = 3.0;
  scene.depth_min = 5.0;
  scene.depth_max = 30.0;
  scene.seed = seed;
  return scene;
}

// One solve and its measurements. The type is the number the solver returns, which the automatic
// test expects to be 1 for a general shot, 2 for a ground plane and 3 for a tripod.
struct Solved {
  int type = 0;
  solvix::nview_reconstruction r;
  support::SimilarityComparison comparison;
  double extent = 0.0;
  std::string log;

  // Dividing by the extent makes the limit independent of scene scale: an rms of 0.006 over an
  // extent of 3.0 gives 0.2 percent. It needs cameras that are apart, and the tripod checks look
  // only at rotation.
  double centre_rms_percent() const { return 100.0 * comparison.rms_centre / extent; }
};

// The solve through the reconstruction entry, as the effect runs it.
Solved solve(const support::Shot& shot, support::ShotType type,
             support::SolveMethod method = support::SolveMethod::typical) {
  support::SolveSetup u = support::make_solve_setup(shot.track_table(), shot.scene.width,
                                                    shot.scene.height, 24.0, type,
                                                    shot.scene.focal, method);
  Solved out;
  // The capture has to be in place before the solver runs, because the log text is part of what
  // the tests compare.
  support::LogCapture log;
  out.type = solvix::nview_matchmove_reconstruction(
      &out.r, u.first_frame, u.end_frame, u.segments.data(), u.segments.data() + u.segments.size(),
      u.grid.data(), u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy, u.aspect,
      u.intrinsic_mode, u.algo_mode, &u.params, [] {});
  out.log = log.text();
  // Cameras are keyed by frame number, so a partial solve would still be compared with the right
  // true cameras.
  std::map<int, support::PinholeCamera> estimated;
  for (const auto& [frame, camera] : out.r.cameras)
    estimated[static_cast<int>(frame)] = support::pinhole_of(camera);
  // A rotation-only result carries no camera path to fit a scale or an offset to, so type 3 is
  // aligned by rotation alone.
  out.comparison = support::compare_similarity(
      estimated, shot.cameras,
      out.type == 3 ? support::Alignment::rotation_only : support::Alignment::similarity);
  // The extent is the largest distance between any two true camera centres, found over all pairs;
  // for 60 frames that is 3600 cheap comparisons.
  for (const auto& a : shot.cameras)
    for (const auto& b : shot.cameras) out.extent = std::max(out.extent, (a.C - b.C).norm());
  return out;
}

// The static local is built on first use and then shared, so the tests that solve this shot get
// exactly the same input and pay for making it once.
const support::Shot& general_shot() {
  static const support::Shot shot = support::make_shot(solve_scene(false));
  return shot;
}

const support::Shot& zoom_shot() {
  static const support::Shot shot = support::make_shot(solve_scene(true));
  return shot;
}

// These are EXPECT checks, so one failure still reports the others. The count of 60 matters
// because the accuracy figures cover only cameras that were solved.
void expect_accurate(const Solved& s, double centre_percent, double rotation_degrees) {
  EXPECT_EQ(s.r.mode, solvix::mode_euclidean);
  EXPECT_EQ(s.r.cameras.size(), 60u);
  EXPECT_LE(s.centre_rms_percent(), centre_percent);
  EXPECT_LE(s.comparison.rms_rotation_degrees, rotation_degrees);
}

// With the focal given, the solver must neither calibrate nor refine it. The log must not mention
// self-calibration, and each focal is compared exactly, without a tolerance.
TEST(GeneralSolve, KnownFocalSolvesEveryFrame) {
  const Solved s = solve(general_shot(), support::ShotType::specify_angle);
  expect_accurate(s, 0.2, 0.05);
  EXPECT_EQ(s.log.find("Self-calibration"), std::string::npos);
  for (const auto& [frame, camera] : s.r.cameras) EXPECT_EQ(camera.focal, 1600.0);
}

TEST(GeneralSolve, OneUnknownFocalIsAcceptedFromSelfCalibration) {
  const Solved s = solve(general_shot(), support::ShotType::fixed_angle);
  // The newline on both sides makes this match a complete log line, so a longer message that
  // merely contains the words does not pass.
  EXPECT_NE(s.log.find("\nSelf-calibration accepted\n"), std::string::npos);
  expect_accurate(s, 0.2, 0.05);
  // The focal is now estimated from noisy tracks, so it gets a tolerance of 0.5 percent, which is
  // 8 pixels at 1600.
  for (const auto& [frame, camera] : s.r.cameras) EXPECT_NEAR(camera.focal / 1600.0, 1.0, 0.005);
}

TEST(GeneralSolve, AZoomComesBackAsAZoom) {
  const support::Shot& shot = zoom_shot();
  const Solved s = solve(shot, support::ShotType::variable_zoom);
  expect_accurate(s, 0.2, 0.05);
  // Starting the minima at infinity and the maxima at zero lets the first camera set all four.
  double lo = INFINITY, hi = 0.0, true_lo = INFINITY, true_hi = 0.0;
  for (const auto& [frame, camera] : s.r.cameras) {
    const double truth = shot.cameras[frame].f;
    EXPECT_NEAR(camera.focal / truth, 1.0, 0.01) << frame;
    lo = std::min(lo, camera.focal);
    hi = std::max(hi, camera.focal);
    true_lo = std::min(true_lo, truth);
    true_hi = std::max(true_hi, truth);
  }
  // Guards the test itself: if the true lens hardly zoomed, a solve that returned a constant focal
  // could come close to passing the ratio check.
  ASSERT_GT(true_hi / true_lo, 1.3);
  // Comparing the ratios cancels a scale error common to all focals. A true zoom of 1.50 recovered
  // as 1.49 gives 0.993 and passes, while 1.45 gives 0.967 and fails.
  EXPECT_NEAR((hi / lo) / (true_hi / true_lo), 1.0, 0.01);
}

// The lens is fixed but the solver may vary the focal per frame, so any spread it reports is its
// own doing. The limit of 1.005 allows about 8 pixels between the shortest and the longest focal
// near 1600.
TEST(GeneralSolve, AFixedFocalSolvedPerFrameInventsNoZoom) {
  const Solved s = solve(general_shot(), support::ShotType::variable_zoom);
  expect_accurate(s, 0.2, 0.05);
  double lo = INFINITY, hi = 0.0;
  for (const auto& [frame, camera] : s.r.cameras) {
    lo = std::min(lo, camera.focal);
    hi = std::max(hi, camera.focal);
  }
  EXPECT_LT(hi / lo, 1.005);
}

// The logs are compared as well as the results, so anything that differs between runs, such as a
// timing, would break this test if it were logged.
TEST(GeneralSolve, RerunsAreBitIdentical) {
  const Solved a = solve(general_shot(), support::ShotType::fixed_angle);
  const Solved b = solve(general_shot(), support::ShotType::fixed_angle);
  EXPECT_TRUE(support::bit_identical(a.r, b.r));
  EXPECT_EQ(a.log, b.log);
}

support::SceneRecipe tripod_scene(bool zoom) {
  support::SceneRecipe scene = solve_scene(zoom);
  scene.kind = support::SceneKind::tripod;
  scene.points = 3000;
  return scene;
}

support::SceneRecipe ground_scene() {
  support::SceneRecipe scene = solve_scene(false);
  scene.kind = support::SceneKind::planar;
  scene.ground_depth = 1.6;
  scene.tilt_degrees = 45.0;
  scene.travel = 3.0;
  return scene;
}

// Each shot is solved with automatic detection and must come back with its own type and mode. The
// tripod is tried with a fixed and with a zooming lens, since a focal change must not be taken for
// camera motion.
TEST(AutomaticSolve, TellsTripodGroundAndGeneralShotsApart) {
  const Solved tripod = solve(support::make_shot(tripod_scene(false)), support::ShotType::fixed_angle,
                              support::SolveMethod::auto_detect);
  EXPECT_EQ(tripod.type, 3);
  EXPECT_EQ(tripod.r.mode, solvix::mode_rotation_only);
  EXPECT_LE(tripod.comparison.rms_rotation_degrees, 0.05);

  const Solved zooming = solve(support::make_shot(tripod_scene(true)),
                               support::ShotType::variable_zoom, support::SolveMethod::auto_detect);
  EXPECT_EQ(zooming.type, 3);
  EXPECT_EQ(zooming.r.mode, solvix::mode_rotation_only);
  EXPECT_LE(zooming.comparison.rms_rotation_degrees, 0.05);

  // The ground shot has a looser rotation limit, 0.2 degrees against 0.05, so it is checked line
  // by line and not through expect_accurate.
  const Solved ground = solve(support::make_shot(ground_scene()), support::ShotType::fixed_angle,
                              support::SolveMethod::auto_detect);
  EXPECT_EQ(ground.type, 2);
  EXPECT_EQ(ground.r.mode, solvix::mode_euclidean);
  EXPECT_EQ(ground.r.cameras.size(), 60u);
  EXPECT_LE(ground.centre_rms_percent(), 0.2);
  EXPECT_LE(ground.comparison.rms_rotation_degrees, 0.2);

  const Solved general = solve(general_shot(), support::ShotType::fixed_angle,
                               support::SolveMethod::auto_detect);
  EXPECT_EQ(general.type, 1);
  expect_accurate(general, 0.2, 0.05);
  // Detection runs before the general solve here, so repeatability is checked again for this
  // route.
  const Solved again = solve(general_shot(), support::ShotType::fixed_angle,
                             support::SolveMethod::auto_detect);
  EXPECT_TRUE(support::bit_identical(general.r, again.r));
}

}  // namespace
}  // namespace vistrel::testing
