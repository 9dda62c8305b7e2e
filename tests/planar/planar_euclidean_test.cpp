// The planar euclidean reconstruction's adjustment and its lift to 3D, on
// the truth of a ground shot.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/planar/planar_euclidean.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/focal_mode_checks.h"
#include "tests/support/log_capture.h"

namespace {

using vistrel::testing::GroundSolve;

// Turning well away from the ground's normal, so that the focal length is
// well determined.
vistrel::support::SceneRecipe turning_scene() {
  // ground_scene(40) scales its pan with the length, 60 * 40 / 300 = 8 degrees, and rolls by 5.
  // The overrides must follow the call, and they leave the rest of the recipe, zero noise
  // included, as it came.
  vistrel::support::SceneRecipe scene = vistrel::testing::ground_scene(40);
  scene.pan_degrees = 40.0;
  scene.roll_degrees = 12.0;
  return scene;
}

// Both shots are built on the first call, whichever gauge is asked for, and then shared by the
// tests as const. A ref0 other than 0 gets the gauge of frame 16, so a new reference needs its own
// static here.
const GroundSolve& ground(int ref0) {
  static const GroundSolve g0(turning_scene(), 0);
  static const GroundSolve g16(turning_scene(), 16);
  return ref0 == 0 ? g0 : g16;
}

// The mode-4 reconstruction self-calibration would leave on exact data.
solvix::nview_reconstruction planar_truth_reconstruction(const GroundSolve& g, const std::vector<std::size_t>& frames) {
  // The homography start already has the plane points in ref0's gauge, and these serve both modes.
  // What changes is the mode, the plane normal and the cameras, whose rotation slot held a
  // homography until the loop below writes a true rotation and translation over it. Cameras are
  // keyed by shot frame, which is also the index into the truth.
  solvix::nview_reconstruction r = vistrel::testing::homography_reconstruction(g.shot, g.setup, g.truth, frames);
  r.mode = solvix::mode_planar_euclidean;
  for (int k = 0; k < 3; ++k) r.plane_normal[k] = g.truth.normal(k);
  for (auto& [frame, camera] : r.cameras) {
    camera.rotation = vistrel::testing::row_major(g.truth.rotations[frame]);
    for (int k = 0; k < 3; ++k) camera.translation[k] = g.truth.translations[frame](k);
  }
  return r;
}

TEST(ConvertPlanarTo3d, TheFartherEndCameraFixesTheScaleAndThePointsAreTheTruth) {
  struct Case {
    int ref0;
    std::vector<std::size_t> frames;
    std::size_t ref1;
  };
  // With ref0 = 0 the last camera, 16, is the farther end. With ref0 = 16 the ends 8 and 24 are
  // both 8 frames away, and the first one is expected as ref1.
  for (const Case& c : {Case{0, {0, 8, 16}, 16}, Case{16, {8, 16, 24}, 8}}) {
    const GroundSolve& g = ground(c.ref0);
    solvix::nview_reconstruction r = planar_truth_reconstruction(g, c.frames);
    // Entries put in the 2D log by hand, with two different reasons. As the conversion drops no
    // point here (it returns 0), the 3D log must come out as exactly these pairs.
    r.removed2d_tracks = {2, 7};
    r.removed2d_reasons = {0, 6};
    const std::size_t points = r.points2d.size();
    const auto ref0_translation = r.cameras.at(static_cast<std::size_t>(c.ref0)).translation;
    EXPECT_EQ(solvix::convert_planar_to_3d(r, g.setup.segments.data()), 0) << c.ref0;
    EXPECT_EQ(r.mode, solvix::mode_euclidean);
    EXPECT_EQ(r.ref1_index, c.ref1);
    EXPECT_EQ(r.cameras.at(static_cast<std::size_t>(c.ref0)).translation, ref0_translation);
    const auto& t1 = r.cameras.at(c.ref1).translation;
    EXPECT_NEAR(std::sqrt(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2]), 1.0, 1e-12);
    EXPECT_TRUE(r.points2d.empty());
    EXPECT_TRUE(r.removed2d_tracks.empty());
    EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{2, 7}));
    EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{0, 6}));
    ASSERT_EQ(r.points3d.size(), points);
    // Against the truth at the same gauge: ref0's frame, |t(ref1)| = 1.
    std::vector<std::size_t> gauge = {static_cast<std::size_t>(c.ref0), c.ref1};
    const solvix::nview_reconstruction truth = vistrel::support::truth_reconstruction(g.shot, g.setup, gauge);
    for (std::size_t p = 0; p < r.points3d.size(); ++p) {
      // The search needs the truth's tracks in ascending order. The truth is built from the two
      // gauge frames alone while r may use a third, so a track it does not hold is skipped rather
      // than failed.
      const auto it = std::lower_bound(truth.points3d_tracks.begin(), truth.points3d_tracks.end(), r.points3d_tracks[p]);
      if (it == truth.points3d_tracks.end() || *it != r.points3d_tracks[p]) continue;
      const auto& X = truth.points3d[static_cast<std::size_t>(it - truth.points3d_tracks.begin())];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.points3d[p][k], X[k], 1e-9) << p;
    }
  }
}

TEST(ConvertPlanarTo3d, PointsBehindTheirCameraOrWithoutOneAreDroppedWithReasonNine) {
  const GroundSolve& g = ground(0);
  solvix::nview_reconstruction r = planar_truth_reconstruction(g, {0, 8, 16});
  // A ray above the horizon meets the plane behind the camera; a track
  // that starts after the last camera has none to be lifted in.
  const std::size_t behind = 4;
  r.points2d[behind] = {0.0, -3.0};
  // Finds a track whose segment begins after frame 16, the last camera; the loop stops at the end
  // of the segments if there is none.
  std::size_t late = 0;
  while (late < g.setup.segments.size() && g.setup.segments[late].first_frame <= 16) ++late;
  // Appending the late track keeps points2d_tracks ascending only if it is larger than the last
  // one there. That order also makes behind_track smaller than late, which is the order the
  // removal log is checked in.
  ASSERT_GT(late, r.points2d_tracks.back());
  r.points2d.push_back({0.1, 0.1});
  r.points2d_tracks.push_back(late);
  // Read before the conversion, which empties the 2D points and drops this one.
  const std::uint64_t behind_track = r.points2d_tracks[behind];
  vistrel::support::LogCapture log;
  EXPECT_EQ(solvix::convert_planar_to_3d(r, g.setup.segments.data()), 2);
  EXPECT_EQ(r.points3d.size(), r.points3d_tracks.size());
  EXPECT_FALSE(std::binary_search(r.points3d_tracks.begin(), r.points3d_tracks.end(), behind_track));
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{behind_track, late}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{9, 9}));
}

TEST(ConvertPlanarTo3d, AScaleCameraWithoutTranslationChangesNothing) {
  const GroundSolve& g = ground(0);
  solvix::nview_reconstruction r = planar_truth_reconstruction(g, {0, 8, 16});
  // Camera 16 is the farther end from ref0 = 0, so its translation sets the scale, and a zero
  // length cannot be brought to 1. The call must find this before it touches anything: mode,
  // points and the other cameras are compared with the copy taken below.
  r.cameras.at(16).translation = {0.0, 0.0, 0.0};
  const auto before = r;
  EXPECT_EQ(solvix::convert_planar_to_3d(r, g.setup.segments.data()), -1);
  EXPECT_EQ(r.mode, before.mode);
  EXPECT_EQ(r.points2d, before.points2d);
  EXPECT_EQ(r.cameras.at(8).translation, before.cameras.at(8).translation);
}

// On a ground shot with a zoom, each intrinsic mode treats the focals its
// own way: kept, one for the shot, or each following the zoom from a start
// 2 % off.
TEST(PlanarBundleAdjustment, IntrinsicModesTreatTheFocalsApart) {
  vistrel::support::SceneRecipe scene = turning_scene();
  scene.focal_model = vistrel::support::FocalModel::zoom;
  const GroundSolve g(scene, 0);
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    solvix::nview_reconstruction r = planar_truth_reconstruction(g, {0, 5, 10, 15, 20, 25, 30, 35});
    // Frames 0, 10, 20 and 30 start 2 % too long, and 5, 15, 25 and 35 start 2 % too short, so the
    // starting focals neither agree with one another nor follow the zoom.
    for (auto& [frame, camera] : r.cameras) camera.focal *= frame % 10 == 0 ? 1.02 : 0.98;
    // Copied after the focals are disturbed, so a mode that keeps them is held to the disturbed
    // values, not to the truth.
    const solvix::camera_map given = r.cameras;
    const auto& s = g.setup;
    ASSERT_EQ(solvix::nview_bundle_adjustment_planar(r, s.segments.data(), s.grid.data(), s.grid_columns, mode, 100,
                                                     3, [] {}),
              0)
        << mode;
    vistrel::support::expect_focals_as_mode(
        mode, given, r.cameras, [&](std::size_t frame) { return g.shot.cameras[frame].f; }, 0.003, 0.0,
        "mode " + std::to_string(mode));
  }
}

TEST(PlanarBundleAdjustment, RefinesFromAPerturbedStartAndHoldsTheReference) {
  const GroundSolve& g = ground(0);
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    solvix::nview_reconstruction r = planar_truth_reconstruction(g, {0, 8, 16, 24, 32});
    const solvix::nview_reconstruction truth = r;
    for (auto& [frame, camera] : r.cameras) {
      // The reference starts at the truth, as it fixes the gauge the results are compared in. The
      // other cameras start 1 % off in translation and, unless the mode holds the focals fixed, 1
      // % off in focal length: 1600 becomes 1616 and has to return to within 0.1.
      if (frame == 0) continue;
      for (double& t : camera.translation) t *= 1.01;
      if (mode != solvix::intrinsic_focal_known) camera.focal *= 1.01;
    }
    // Tilts the normal a little; the division by its length afterwards makes it a unit vector
    // again.
    r.plane_normal = {r.plane_normal[0] + 0.01, r.plane_normal[1], r.plane_normal[2]};
    const double n = std::sqrt(r.plane_normal[0] * r.plane_normal[0] + r.plane_normal[1] * r.plane_normal[1] +
                               r.plane_normal[2] * r.plane_normal[2]);
    for (double& v : r.plane_normal) v /= n;
    const auto& s = g.setup;
    ASSERT_EQ(solvix::nview_bundle_adjustment_planar(r, s.segments.data(), s.grid.data(), s.grid_columns, mode, 50,
                                                     3, [] {}),
              0)
        << mode;
    EXPECT_EQ(r.mode, solvix::mode_planar_euclidean);
    EXPECT_EQ(r.cameras.at(0).rotation, truth.cameras.at(0).rotation);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.plane_normal[k], truth.plane_normal[k], 1e-6) << mode;
    for (const auto& [frame, camera] : r.cameras) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(camera.translation[k], truth.cameras.at(frame).translation[k], 1e-5);
      // With known focals the tolerance is 0.0, which demands the very same value back, not a
      // close one.
      EXPECT_NEAR(camera.focal, truth.cameras.at(frame).focal, mode == solvix::intrinsic_focal_known ? 0.0 : 0.1) << mode << " " << frame;
    }
    EXPECT_EQ(r.points2d.size(), truth.points2d.size());
  }
  solvix::nview_reconstruction r = planar_truth_reconstruction(g, {0, 8, 16});
  const auto before = r;
  try {
    // The line after the call is reached only if nothing was thrown, and then fails the test. The
    // message is compared in full, so rewording it breaks this check.
    solvix::nview_bundle_adjustment_planar(r, g.setup.segments.data(), g.setup.grid.data(),
                                           g.setup.grid_columns, 3, 20, 3, [] {});
    ADD_FAILURE() << "intrinsic mode 3 was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "nview_bundle_adjustment_planar(): unknown intrinsic_mode");
  }
  EXPECT_EQ(r.cameras.at(8).translation, before.cameras.at(8).translation);
}

}  // namespace
