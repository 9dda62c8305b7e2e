// The non-keyframe pass on truth reconstructions of keyframes: opt-keyframe
// step, every frame at the truth, gaps, too few cameras, the quaternion
// sign, the focal a new camera takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solvix/reconstruction/nonkeyframe/nonkeyframe_reconstruction.h"
#include "tests/planar/nonkeyframe_fixture.h"
#include "tests/support/focal_mode_checks.h"
#include "tests/support/log_capture.h"

namespace {

using vistrel::testing::every;
using vistrel::testing::exact_scene;
using vistrel::testing::ExactShot;
using vistrel::testing::pose_difference;

void run_pass(const ExactShot& s, solvix::nview_reconstruction& r, const solvix::reconstruction_parameters& params,
              std::uint32_t intrinsic_mode = 0,
              const std::vector<solvix::observation_cell>* grid = nullptr) {
  const auto& g = grid ? *grid : s.setup.grid;
  solvix::nonkeyframe_reconstruction(r, 0, static_cast<std::uint64_t>(s.shot.frames()), s.setup.segments.data(),
                                     s.setup.segments.data() + s.setup.segments.size(), g.data(),
                                     s.setup.grid_columns, s.setup.focal, s.setup.cx, s.setup.cy, s.setup.aspect,
                                     intrinsic_mode, params, [] {});
}

TEST(NonkeyframePass, ThirtyKeyframesOfThreeHundredFramesGetEveryFrameAtTheTruth) {
  const ExactShot s(exact_scene(300));
  solvix::nview_reconstruction r = s.truth(every(10, 0, 300));
  ASSERT_EQ(r.cameras.size(), 30u);
  const solvix::nview_reconstruction all = s.truth(every(1, 0, 291));
  solvix::reconstruction_parameters params = s.setup.params;
  ASSERT_EQ(params.opt_keyframe_size, 100u);
  ASSERT_EQ(params.final_sba_max_iterations, 0u);

  vistrel::support::LogCapture log;
  run_pass(s, r, params);
  const std::string text = log.text();
  EXPECT_NE(text.find("\nReconstructing opt-keyframes (step=3) ... \n"), std::string::npos);
  // Opt-keyframes at k0 + 3, k0 + 6, k0 + 9 before the other frames.
  EXPECT_LT(text.find("Reconstructing non-keyframe 3\n"), text.find("Reconstructing non-keyframe 1\n"));
  EXPECT_LT(text.find("Reconstructing non-keyframe 9\n"), text.find("\nReconstructing non-keyframes ... \n"));
  EXPECT_EQ(text.find("Failed to reconstruct"), std::string::npos);
  EXPECT_EQ(text.find("To add"), std::string::npos);
  EXPECT_NE(text.find("Added "), std::string::npos);

  ASSERT_EQ(r.cameras.size(), 291u);
  double worst = 0.0;
  for (const auto& [frame, camera] : r.cameras) {
    worst = std::max(worst, pose_difference(camera, all.cameras.at(frame)));
    EXPECT_EQ(camera.kind, frame % 10 == 0 ? 0u : 1u) << frame;
    EXPECT_EQ(camera.focal, s.setup.focal);
  }
  EXPECT_LT(worst, 1e-6);
}

// A frame whose observations are all NaN cannot be resected.
std::vector<solvix::observation_cell> with_broken_frame(const ExactShot& s, std::size_t frame) {
  std::vector<solvix::observation_cell> grid = s.setup.grid;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t c = 0; c < s.setup.grid_columns; ++c) {
    grid[frame * s.setup.grid_columns + c].x = nan;
    grid[frame * s.setup.grid_columns + c].y = nan;
  }
  return grid;
}

TEST(NonkeyframePass, AGapKeepsTheLongerRunOrTheEarlierOnATie) {
  const ExactShot s(exact_scene(61));
  solvix::reconstruction_parameters params = s.setup.params;
  params.opt_keyframe_size = 0;  // straight to the non-keyframes
  params.final_sba_max_iterations = 3;
  struct Case {
    std::size_t broken, first, last;
  };
  for (const Case c : {Case{25, 26, 60}, Case{30, 0, 29}}) {
    solvix::nview_reconstruction r = s.truth(every(12, 0, 61));
    const auto grid = with_broken_frame(s, c.broken);
    vistrel::support::LogCapture log;
    run_pass(s, r, params, 0, &grid);
    EXPECT_NE(log.text().find("Failed to reconstruct non-keyframe " + std::to_string(c.broken) + "\n"),
              std::string::npos);
    EXPECT_EQ(log.text().find("opt-keyframes"), std::string::npos);
    // The erased side takes ref0 (frame 0) or ref1 (frame 60) with it; the
    // final adjustment still runs and ends.
    EXPECT_NE(log.text().find("To add "), std::string::npos);
    EXPECT_NE(log.text().find("\nEuclidean bundle adjustment ("), std::string::npos);
    ASSERT_EQ(r.cameras.size(), c.last - c.first + 1) << c.broken;
    EXPECT_EQ(r.cameras.begin()->first, c.first);
    EXPECT_EQ(r.cameras.rbegin()->first, c.last);
    // Points no longer seen by two kept cameras are gone.
    for (const std::uint64_t t : r.points3d_tracks) {
      const auto& seg = s.setup.segments[t];
      const auto lo = std::max<std::int64_t>(seg.first_frame, static_cast<std::int64_t>(c.first));
      const auto hi = std::min<std::int64_t>(seg.end_frame - 1, static_cast<std::int64_t>(c.last));
      EXPECT_GE(hi - lo + 1, 2) << t;
    }
  }
}

TEST(NonkeyframePass, NoneOrOneCameraIsSafe) {
  const ExactShot s(exact_scene(30));
  for (const std::size_t cameras : {0u, 1u}) {
    solvix::nview_reconstruction r = s.truth({0, 10});
    if (cameras == 0) r.cameras.clear();
    else r.cameras.erase(10);
    solvix::reconstruction_parameters params = s.setup.params;
    params.final_sba_max_iterations = 5;
    vistrel::support::LogCapture log;
    run_pass(s, r, params);
    EXPECT_EQ(r.cameras.size(), cameras);
    EXPECT_NE(log.text().find("Removed "), std::string::npos);
    EXPECT_NE(log.text().find(" singleton points\n"), std::string::npos);
    EXPECT_EQ(log.text().find("To add"), std::string::npos);
    EXPECT_TRUE(r.points3d.empty());  // all singletons now
  }
}

TEST(NonkeyframePass, InsertionTakesTheShortArcAndTheEarlierFocal) {
  // Cameras at rolls of 179 and -179 degrees about the optical axis; the
  // frame between them is at 180. The long way round would start at 0.
  auto roll = [](double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return std::array<double, 9>{std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
  };
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_euclidean;
  const std::array<double, 9> R0 = roll(179.0), R2 = roll(-179.0), R1 = roll(180.0);
  double b0[12] = {}, b2[12] = {};
  std::copy(R0.begin(), R0.end(), b0);
  std::copy(R2.begin(), R2.end(), b2);
  r.cameras[0] = solvix::nview_camera(0, {1000, 500, 400, 1}, b0);
  r.cameras[2] = solvix::nview_camera(0, {1200, 500, 400, 1}, b2);
  const std::vector<solvix::track_segment> segments = {{0, 0, 0, 3}, {1, 0, 0, 3}, {2, 0, 0, 3}, {3, 0, 0, 3}, {4, 0, 0, 3}};
  std::vector<solvix::observation_cell> grid(3 * 5);
  std::vector<std::size_t> indices;
  std::vector<double> records;
  const double points[5][3] = {{0.3, 0.1, 5}, {-0.4, 0.2, 6}, {0.1, -0.5, 4}, {0.6, 0.6, 7}, {-0.2, -0.3, 5}};
  for (std::size_t i = 0; i < 5; ++i) {
    r.points3d.push_back({points[i][0], points[i][1], points[i][2]});
    r.points3d_tracks.push_back(i);
    indices.push_back(i);
    records.insert(records.end(), {points[i][0], points[i][1], points[i][2], 0.0, 0.0});
    const double x = R1[0] * points[i][0] + R1[1] * points[i][1];
    const double y = R1[3] * points[i][0] + R1[4] * points[i][1];
    grid[5 + i] = {static_cast<float>(1000 * x / points[i][2] + 500), static_cast<float>(1000 * y / points[i][2] + 400), 0, 0};
  }
  // Mode 0 keeps the focal of camera 0 and refines only the pose; one
  // iteration from the short-arc start is already there.
  ASSERT_EQ(solvix::nonkeyframe_insertion_euclidean(r, 0, 2, 1, 500, 400, 1, 0, indices.data(),
                                                    indices.data() + 5, records.data(), segments.data(),
                                                    grid.data(), 5, 1e3, 1, 3, [] {}),
            0);
  const solvix::nview_camera& c = r.cameras.at(1);
  EXPECT_EQ(c.kind, 1u);
  EXPECT_EQ(c.focal, 1000.0);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(c.rotation[i], R1[i], 1e-6) << i;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.translation[i], 0.0, 1e-6) << i;
  EXPECT_THROW(solvix::nonkeyframe_insertion_euclidean(r, 0, 5, 1, 500, 400, 1, 0, indices.data(), indices.data() + 5,
                                                       records.data(), segments.data(), grid.data(), 5, 1e3, 1, 3,
                                                       [] {}),
               std::runtime_error);
  // Too few points: no camera.
  r.cameras.erase(1);
  EXPECT_EQ(solvix::nonkeyframe_insertion_euclidean(r, 0, 2, 1, 500, 400, 1, 0, indices.data(), indices.data() + 2,
                                                    records.data(), segments.data(), grid.data(), 5, 1e3, 1, 3, [] {}),
            -1);
  EXPECT_EQ(r.cameras.count(1), 0u);
}

TEST(NonkeyframePass, PerFrameFocalIsRefinedFromTheInterpolatedStart) {
  const ExactShot s(exact_scene(21));
  solvix::nview_reconstruction r = s.truth({0, 20});
  // Tell the pair cameras different focals; frame 10 starts from their mean
  // and must find the true one.
  r.cameras.at(0).focal = 1400.0;
  r.cameras.at(20).focal = 1700.0;
  solvix::reconstruction_parameters params = s.setup.params;
  params.opt_keyframe_size = 0;
  params.nonkeyframe_max_iterations = 0;
  vistrel::support::LogCapture log;
  run_pass(s, r, params, 2);
  ASSERT_EQ(r.cameras.count(10), 1u);
  EXPECT_NEAR(r.cameras.at(10).focal, s.shot.cameras[10].f, 1e-3);
}

// On a zoom, with the final adjustment on: mode 0 keeps the known focal,
// mode 1 ends with one focal for every camera although the keyframes came
// with their own, mode 2 gives every new camera the focal of the zoom.
TEST(NonkeyframePass, IntrinsicModesTreatTheFocalsApart) {
  vistrel::support::SceneRecipe scene = exact_scene(41);
  scene.focal_model = vistrel::support::FocalModel::zoom;
  const ExactShot s(scene);
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    solvix::nview_reconstruction r = s.truth(every(10, 0, 41));
    if (mode == solvix::intrinsic_focal_known)
      for (auto& [frame, camera] : r.cameras) camera.focal = s.setup.focal;
    const solvix::camera_map given = r.cameras;
    solvix::reconstruction_parameters params = s.setup.params;
    params.opt_keyframe_size = 0;
    params.final_sba_max_iterations = 20;
    vistrel::support::LogCapture log;
    run_pass(s, r, params, mode);
    ASSERT_GT(r.cameras.size(), 30u) << mode;
    vistrel::support::expect_focals_as_mode(
        mode, given, r.cameras, [&](std::size_t frame) { return s.shot.cameras[frame].f; }, 0.002,
        s.setup.focal, "mode " + std::to_string(mode));
  }
}

}  // namespace
