// The reconstruction entry given what a damaged or hostile track file holds:
// observations that are not finite, no track at all over every 32-bit
// frame, a range far beyond the tracks, a keyframe spacing no range takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/teskcore/watchdog.h"

namespace vistrel::testing {
namespace {

using support::ShotType;
using support::SolveMethod;

int solve(support::SolveSetup& s, solvix::nview_reconstruction& r, std::uint32_t algo_mode = 3) {
  return solvix::nview_matchmove_reconstruction(
      &r, s.first_frame, s.end_frame, s.segments.data(), s.segments.data() + s.segments.size(), s.grid.data(),
      s.grid_columns, s.width, s.height, s.focal, s.cx, s.cy, s.aspect, s.intrinsic_mode, algo_mode, &s.params,
      [] {});
}

// That file's ten cells at x = NaN, in 103,312 observed ones: the solve fell
// to 116 of 300 frames.
constexpr std::size_t kPoisonedCells[] = {11438, 22526, 40810, 63468, 81219, 93248, 99518, 101483, 103386, 107186};

TEST(UntrustedTracks, NonFiniteObservationsCountAsMissing) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(120), "solve over non-finite cells");
  // The tripod shot tool's pan, as a file met in use held it.
  const support::SceneRecipe scene = support::tripod_pan_scene();
  const support::Shot shot = support::make_shot(scene);
  support::TrackTable table = shot.track_table();
  support::SolveSetup clean_setup = support::make_solve_setup(table, scene.width, scene.height, 24.0,
                                                              ShotType::fixed_angle, 0.0, SolveMethod::tripod_pan);
  solvix::nview_reconstruction clean;
  solve(clean_setup, clean);
  ASSERT_EQ(clean.mode, solvix::mode_rotation_only);
  const CameraErrors clean_errors = camera_errors(clean, shot);

  for (const std::size_t cell : kPoisonedCells) {
    ASSERT_GE(table.cells[cell].status, 0) << "an observed cell";
    table.cells[cell].x = std::numeric_limits<float>::quiet_NaN();
  }
  // And a track start or two at infinity, so some runs begin later than their segment.
  for (std::size_t cell = 0, starts = 0; cell < table.cells.size() && starts < 3; ++cell) {
    if (table.cells[cell].status > 0 && cell > 5000) {
      table.cells[cell].y = (starts % 2 ? -1 : 1) * std::numeric_limits<float>::infinity();
      ++starts;
    }
  }
  support::SolveSetup setup = support::make_solve_setup(table, scene.width, scene.height, 24.0,
                                                        ShotType::fixed_angle, 0.0, SolveMethod::tripod_pan);
  solvix::nview_reconstruction r;
  support::LogCapture log;
  ASSERT_EQ(solve(setup, r), 3);
  ASSERT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.cameras.size(), 300u);
  const CameraErrors e = camera_errors(r, shot);
  EXPECT_LE(e.max_rotation_deg, std::max(0.05, 1.5 * clean_errors.max_rotation_deg));
  EXPECT_LE(e.max_focal_rel, std::max(0.005, 1.5 * clean_errors.max_focal_rel));

  // Track indices name the caller's segments, ascending, as they do on the
  // clean table: all but the few cut tracks are the same.
  ASSERT_TRUE(std::is_sorted(r.points2d_tracks.begin(), r.points2d_tracks.end()));
  ASSERT_TRUE(std::is_sorted(r.removed2d_tracks.begin(), r.removed2d_tracks.end()));
  for (const std::uint64_t t : r.points2d_tracks) ASSERT_LT(t, setup.segments.size());
  const std::set<std::uint64_t> before(clean.points2d_tracks.begin(), clean.points2d_tracks.end());
  std::size_t shared = 0;
  for (const std::uint64_t t : r.points2d_tracks) shared += before.count(t);
  EXPECT_GE(shared, before.size() * 95 / 100);
}

// No point in a table over every 32-bit frame: once the solve walked them all.
TEST(UntrustedTracks, NoTrackEndsTheSolveAtOnce) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(20), "solve without tracks");
  support::TrackTable table;
  table.first_frame = 0;
  table.end_frame = 0;
  table.points = 0;
  support::SolveSetup s =
      support::make_solve_setup(table, 1920, 1080, 24.0, ShotType::fixed_angle, 0.0, SolveMethod::tripod_pan);
  s.first_frame = 0;
  s.end_frame = std::uint64_t{1} << 32;
  for (const std::uint32_t algo_mode : {0u, 1u, 2u, 3u}) {
    solvix::nview_reconstruction r;
    support::LogCapture log;
    EXPECT_EQ(solve(s, r, algo_mode), algo_mode == 0 ? -1 : static_cast<int>(algo_mode));
    EXPECT_EQ(r.mode, solvix::mode_unset);
    EXPECT_TRUE(r.cameras.empty());
    EXPECT_EQ(log.text(), "nview_matchmove_reconstruction(): no track to solve\n");
  }
}

// Every observation of every track not finite: nothing left to solve.
TEST(UntrustedTracks, TracksWithNoFiniteObservationAreNoTracks) {
  support::SceneRecipe scene = tripod_scene(41, false);
  scene.min_track_length = 25;
  const support::Shot shot = support::make_shot(scene);
  support::TrackTable table = shot.track_table();
  for (support::TrackCell& cell : table.cells) cell.x = std::numeric_limits<float>::quiet_NaN();
  support::SolveSetup s = support::make_solve_setup(table, scene.width, scene.height, 24.0, ShotType::fixed_angle,
                                                    scene.focal, SolveMethod::tripod_pan);
  ASSERT_FALSE(s.segments.empty());
  solvix::nview_reconstruction r;
  support::LogCapture log;
  EXPECT_EQ(solve(s, r), 3);
  EXPECT_EQ(r.mode, solvix::mode_unset);
}

// A range far past the tracks (once a keyframe grid over all of it, read
// from rows the grid does not have), and a keyframe spacing from an infinite
// frame rate (once a cast out of range): both solve the frames that hold
// observations, as the plain case does.
TEST(UntrustedTracks, RangeAndSpacingAreBoundedByTheObservations) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(60), "solve over a huge range");
  support::SceneRecipe scene = tripod_scene(41, false);
  scene.min_track_length = 25;
  const support::Shot shot = support::make_shot(scene);
  const auto setup = [&] {
    support::SolveSetup s = support::make_solve_setup(shot.track_table(), scene.width, scene.height, 24.0,
                                                      ShotType::fixed_angle, scene.focal, SolveMethod::tripod_pan);
    s.params.keyframe_frequency = 10;
    return s;
  };
  support::SolveSetup plain = setup();
  solvix::nview_reconstruction expected;
  solve(plain, expected);
  ASSERT_EQ(expected.mode, solvix::mode_rotation_only);

  support::SolveSetup far = setup();
  far.end_frame = std::uint64_t{1} << 31;
  solvix::nview_reconstruction r;
  solve(far, r);
  ASSERT_EQ(r.mode, solvix::mode_rotation_only);
  EXPECT_EQ(r.cameras.size(), expected.cameras.size());
  EXPECT_EQ(r.points2d, expected.points2d);

  support::SolveSetup spaced = setup();
  spaced.params.keyframe_frequency = std::numeric_limits<std::uint64_t>::max();
  solvix::nview_reconstruction wide;
  solve(spaced, wide);
  EXPECT_LE(spaced.params.keyframe_frequency, 41u);
  EXPECT_GE(spaced.params.keyframe_frequency, 1u);
  EXPECT_EQ(wide.mode, solvix::mode_rotation_only);
}

}  // namespace
}  // namespace vistrel::testing
