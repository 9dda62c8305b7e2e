// The planar solve driver: its keyframes, the short ranges and failures it
// must end cleanly on, and whole ground shots solved in the three intrinsic
// modes, through the reconstruction entry too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "solvix/reconstruction/planar/planar_reconstruction.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/similarity.h"
#include "tests/support/truth_reconstruction.h"

namespace {

namespace support = vistrel::support;

struct Solve {
  support::Shot shot;
  support::SolveSetup setup;
};

Solve ground_solve(int frames, double noise, support::ShotType type, std::uint64_t seed = 1) {
  support::SceneRecipe scene = vistrel::testing::ground_scene(frames, seed);
  scene.pan_degrees = 40.0;
  scene.roll_degrees = 8.0;
  scene.noise_sigma = noise;
  // The set-up is left empty at first because it is made from the track table of the shot stored
  // in s.
  Solve s{support::make_shot(scene), {}};
  s.setup = support::make_solve_setup(s.shot.track_table(), scene.width, scene.height, 12.0, type, scene.focal,
                                      support::SolveMethod::mostly_flat);
  return s;
}

int solve(Solve& s, solvix::nview_reconstruction& r, std::uint64_t first, std::uint64_t end) {
  support::SolveSetup& u = s.setup;
  // A new generator with a fixed seed for each call, so a solve does not depend on the tests that
  // ran before it.
  std::mt19937 rng(5489u);
  return solvix::planar_reconstruction(r, first, end, u.segments.data(), u.segments.data() + u.segments.size(),
                                       u.grid.data(), u.grid_columns, u.width, u.height, u.focal, u.cx, u.cy,
                                       u.aspect, u.intrinsic_mode, u.params, rng, [] {});
}

// Generated once and handed out as const; a test copies it before changing its parameters, so the
// changes stay its own.
const Solve& shared_shot() {
  static Solve s = ground_solve(60, 0.3, support::ShotType::fixed_angle);
  return s;
}

TEST(PlanarDriver, KeyframesFollowTheSpacingAndTheLastFrameIsOne) {
  struct Case {
    std::uint64_t end;
    const char* pair;
    std::vector<std::uint64_t> keyframes;
  };
  // Frames run up to but not including end. With a spacing of 3 the pair is (0, 3) and the
  // keyframes go on at 6 and 9. For end 10 the last frame is 9, already on the spacing and not
  // repeated; for end 11 frame 10 is added although it is only one frame on.
  for (const Case& c : {Case{10, "(0, 3)", {6, 9}}, Case{11, "(0, 3)", {6, 9, 10}}}) {
    Solve s = shared_shot();
    s.setup.params.keyframe_frequency = 3;
    solvix::nview_reconstruction r;
    support::LogCapture log;
    solve(s, r, 0, c.end);
    const std::string text = log.text();
    // Found at position 0, so nothing may be logged ahead of this line.
    EXPECT_EQ(text.find(std::string("\n[Planar] Projective two-view initialization from image pair ") + c.pair + "\n"), 0u);
    std::vector<std::uint64_t> seen;
    // The number 34 is the length of the searched text, with its leading newline and closing
    // blank, so parsing starts at the frame number. It has to change together with the text.
    for (std::size_t at = text.find("\n[Planar] Reconstructing keyframe "); at != std::string::npos;
         at = text.find("\n[Planar] Reconstructing keyframe ", at + 1))
      seen.push_back(std::stoull(text.substr(at + 34)));
    EXPECT_EQ(seen, c.keyframes) << c.end;
  }
}

TEST(PlanarDriver, ShortRangesAndAZeroSpacing) {
  Solve s = shared_shot();
  {
    solvix::nview_reconstruction r;
    support::LogCapture log;
    // A single frame counts as nothing to do: the call answers 0, logs nothing and leaves the
    // reconstruction as it was. Two frames, below, are attempted and end in -1.
    EXPECT_EQ(solve(s, r, 5, 6), 0);
    EXPECT_TRUE(log.text().empty());
    EXPECT_EQ(r.mode, solvix::mode_unset);
    EXPECT_TRUE(r.cameras.empty());
  }
  {
    // Two frames: the pair alone, no keyframe, too few cameras in the end.
    solvix::nview_reconstruction r;
    support::LogCapture log;
    EXPECT_EQ(solve(s, r, 5, 7), -1);
    EXPECT_EQ(log.text().find("\n[Planar] Projective two-view initialization from image pair (5, 6)\n"), 0u);
    EXPECT_EQ(log.text().find("Reconstructing keyframe"), std::string::npos);
    EXPECT_EQ(log.text().find("Convert planar"), std::string::npos);
  }
  {
    // Changed in the last block only, since the blocks above share s and need a spacing that does
    // not throw.
    s.setup.params.keyframe_frequency = 0;
    solvix::nview_reconstruction r;
    // Caught by hand and not with EXPECT_THROW, so that the message can be compared and the
    // untouched reconstruction checked afterwards.
    try {
      solve(s, r, 0, 20);
      ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "planar_reconstruction(): keyframe_frequency must be at least 1");
    }
    EXPECT_EQ(r.mode, solvix::mode_unset);
    EXPECT_TRUE(r.cameras.empty());
  }
}

TEST(PlanarDriver, NothingLeftToRecoverStillRestartsTheAdjustment) {
  // A threshold no point can meet removes them all: 0 recovered of 0 left
  // reads as many, and the second adjustment has nothing to work on.
  Solve s = shared_shot();
  s.setup.params.planar_outlier_threshold = 1e-9;
  solvix::nview_reconstruction r;
  support::LogCapture log;
  EXPECT_EQ(solve(s, r, 0, 30), -1);
  // The message prints six decimals, so the threshold of 1e-9 reads as 0.000000.
  EXPECT_NE(log.text().find("\n[Planar] Removing outliers (threshold: 0.000000)\n"), std::string::npos);
  EXPECT_NE(log.text().find("[Planar] Restart bundle adjustment because too many new point are recovered (0)\n"),
            std::string::npos);
}

// Reprojection RMS of the 3D points over every camera that sees them, pixels.
double reprojection_rms(const solvix::nview_reconstruction& r, const support::SolveSetup& u) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t p = 0; p < r.points3d.size(); ++p) {
    const auto& s = u.segments[r.points3d_tracks[p]];
    const Eigen::Vector3d X(r.points3d[p][0], r.points3d[p][1], r.points3d[p][2]);
    for (const auto& [frame, camera] : r.cameras) {
      // A grid cell belongs to this track only within the track's own frame range; outside it the
      // column must not be read for this point.
      if (!s.observes(static_cast<std::int32_t>(frame))) continue;
      const support::PinholeCamera c = support::pinhole_of(camera);
      const auto& cell = u.grid[frame * u.grid_columns + static_cast<std::size_t>(s.column)];
      sum += (c.project(X) - Eigen::Vector2d(cell.x, cell.y)).squaredNorm();
      // Each coordinate counts, so this is the RMS per coordinate and not per point: a single miss
      // of (0.3, 0.4) gives sqrt(0.25 / 2) = 0.354, not 0.5.
      n += 2;
    }
  }
  // If no camera sees any point this is 0 / 0, and the resulting NaN fails the caller's upper
  // bound.
  return std::sqrt(sum / static_cast<double>(n));
}

class PlanarShot : public ::testing::TestWithParam<support::ShotType> {};

TEST_P(PlanarShot, EveryFrameGetsACameraNearTheTruth) {
  Solve s = ground_solve(60, 0.3, GetParam());
  s.setup.params.keyframe_frequency = 6;
  solvix::nview_reconstruction r;
  ASSERT_EQ(solve(s, r, 0, 60), 0);
  ASSERT_EQ(r.mode, solvix::mode_euclidean);
  // With a spacing of 6 the keyframes are 0, 6, ... 54 and the last frame 59, eleven in all, so
  // the other 49 cameras must have been filled in between them.
  ASSERT_EQ(r.cameras.size(), 60u);
  EXPECT_LT(reprojection_rms(r, s.setup), 0.5);
  std::map<int, support::PinholeCamera> cameras;
  for (const auto& [frame, camera] : r.cameras) cameras[static_cast<int>(frame)] = support::pinhole_of(camera);
  // Images alone leave origin, orientation and scale open, so the cameras are compared with the
  // truth up to a similarity.
  const support::SimilarityComparison c = support::compare_similarity(cameras, s.shot.cameras);
  // The largest distance between two true camera centres. Dividing by it makes the centre error a
  // share of the camera path: with an extent of 5, the bound of 0.002 allows 0.01.
  double extent = 0.0;
  for (const auto& a : s.shot.cameras)
    for (const auto& b : s.shot.cameras) extent = std::max(extent, (a.C - b.C).norm());
  EXPECT_LT(c.rms_centre / extent, 0.002);
  EXPECT_LT(c.rms_rotation_degrees, 0.2);
  EXPECT_LT(c.max_focal_relative, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlanarShot,
                         ::testing::Values(support::ShotType::specify_angle, support::ShotType::fixed_angle,
                                           support::ShotType::variable_zoom),
                         [](const ::testing::TestParamInfo<support::ShotType>& param_info) {
                           return param_info.param == support::ShotType::specify_angle ? "Known"
                                  : param_info.param == support::ShotType::fixed_angle ? "Shared"
                                                                                 : "Varying";
                         });

TEST(PlanarDriver, TheEntryRunsItAndAnswersTwoTheSameEveryTime) {
  Solve s = shared_shot();
  s.setup.params.keyframe_frequency = 6;
  // Unlike planar_reconstruction(), the entry is given no random generator, so two calls agree
  // only if whatever it draws inside starts from the same state each time.
  auto enter = [&](solvix::nview_reconstruction& r) {
    support::SolveSetup& u = s.setup;
    return solvix::nview_matchmove_reconstruction(&r, 0, 40, u.segments.data(), u.segments.data() + u.segments.size(),
                                                  u.grid.data(), u.grid_columns, u.width, u.height, u.focal, u.cx,
                                                  u.cy, u.aspect, u.intrinsic_mode, 2, &u.params, [] {});
  };
  solvix::nview_reconstruction a, b;
  EXPECT_EQ(enter(a), 2);
  EXPECT_EQ(enter(b), 2);
  EXPECT_EQ(a.mode, solvix::mode_euclidean);
  ASSERT_EQ(a.cameras.size(), b.cameras.size());
  for (const auto& [frame, camera] : a.cameras) {
    // The counts are equal and at() throws for a frame that b lacks, so together they show that
    // both results cover the same frames.
    const solvix::nview_camera& other = b.cameras.at(frame);
    // Compares the bytes, which is stricter than comparing values: 0.0 and -0.0 would count as
    // different.
    EXPECT_EQ(std::memcmp(camera.rotation.data(), other.rotation.data(), sizeof camera.rotation), 0);
    EXPECT_EQ(std::memcmp(camera.translation.data(), other.translation.data(), sizeof camera.translation), 0);
    EXPECT_EQ(camera.focal, other.focal);
  }
  // Vector equality covers the order of the points as well as their coordinates.
  EXPECT_EQ(a.points3d, b.points3d);
}

}  // namespace
