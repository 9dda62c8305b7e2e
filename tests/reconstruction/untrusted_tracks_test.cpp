// The reconstruction entry given what a damaged or hostile track file holds:
// observations that are not finite or far off the image, no track at all
// over every 32-bit frame, a range far beyond the tracks, a keyframe spacing
// no range takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>
#include <set>

#include "solvix/reconstruction/measured_observations.h"
#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/reconstruction/tripod_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/similarity.h"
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

// The RMS rotation error after the best common rotation, as score_cameras tells it.
double rotation_rms_deg(const solvix::nview_reconstruction& r, const support::Shot& shot) {
  std::map<int, support::PinholeCamera> solved;
  for (const auto& [frame, camera] : r.cameras) solved[static_cast<int>(frame)] = support::pinhole_of(camera);
  return support::compare_similarity(solved, shot.cameras, support::Alignment::rotation_only).rms_rotation_degrees;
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
  EXPECT_NE(log.text().find("13 observations not finite and 0 outside the image count as missing"),
            std::string::npos);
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

// Single cells of the same pan moved far off the image. Each, read as a
// measurement, would tear the solve off the truth (every frame still counting
// as solved) or leave nothing solved: the first is the file met in use
// (3,221 px above the image, 6.2 deg RMS against 0.02), the others are what
// off_image_sweep finds in 500 random moves (13.9 deg, nothing solved twice,
// 7.7 deg, and 2.2 times the clean error for a cell 10 px past the margin).
struct OffImageCell {
  int frame, slot;
  float x, y;
};
constexpr OffImageCell kOffImageCells[] = {
    {168, 35, 844.7578735351562f, -3145.351318359375f},
    {72, 83, 15243.8f, 652.2f},
    {48, 271, -209977.4f, -715145.9f},
    {48, 89, 242864.5f, -131328.8f},
    {144, 28, 1074.6f, -5002.8f},
    {299, 268, 437.8f, -280.5f},
};

TEST(UntrustedTracks, ObservationsFarOffTheImageCountAsMissing) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(120), "solve over off-image cells");
  const support::SceneRecipe scene = support::tripod_pan_scene();
  const support::Shot shot = support::make_shot(scene);
  const auto solved = [&](const support::TrackTable& table, solvix::nview_reconstruction& r) {
    support::SolveSetup s = support::make_solve_setup(table, scene.width, scene.height, 24.0, ShotType::fixed_angle,
                                                      0.0, SolveMethod::tripod_pan);
    return solve(s, r);
  };
  solvix::nview_reconstruction clean;
  ASSERT_EQ(solved(shot.track_table(), clean), 3);
  ASSERT_EQ(clean.mode, solvix::mode_rotation_only);
  ASSERT_EQ(clean.cameras.size(), 300u);
  const double clean_rms = rotation_rms_deg(clean, shot);
  const CameraErrors clean_errors = camera_errors(clean, shot);
  ASSERT_LT(clean_rms, 0.03);

  for (const OffImageCell& moved : kOffImageCells) {
    SCOPED_TRACE(::testing::Message() << "frame " << moved.frame << " slot " << moved.slot);
    support::TrackTable table = shot.track_table();
    support::TrackCell& cell = table.cells[shot.index(moved.frame, moved.slot)];
    ASSERT_GE(cell.status, 0) << "an observed cell";
    cell.x = moved.x;
    cell.y = moved.y;
    solvix::nview_reconstruction r;
    support::LogCapture log;
    ASSERT_EQ(solved(table, r), 3);
    EXPECT_NE(log.text().find("0 observations not finite and 1 outside the image count as missing"),
              std::string::npos);
    EXPECT_EQ(r.mode, solvix::mode_rotation_only);
    if (r.mode != solvix::mode_rotation_only) continue;
    EXPECT_EQ(r.cameras.size(), 300u);
    EXPECT_LE(rotation_rms_deg(r, shot), 1.5 * clean_rms);
    EXPECT_LE(camera_errors(r, shot).max_rotation_deg, 1.5 * clean_errors.max_rotation_deg);
  }
}

// Where the image's margin ends: a quarter of its width and height past its
// edges, on both sides, and nowhere for an image without a size.
TEST(UntrustedTracks, TheImageMarginIsAQuarterOfItsSize) {
  enum class Kind { measured, not_finite, off_image };
  struct Case {
    float x, y;
    std::int64_t width, height;
    Kind kind;
  };
  constexpr float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {-25.0f, 20.0f, 100, 40, Kind::measured},     {-25.01f, 20.0f, 100, 40, Kind::off_image},
      {125.0f, 20.0f, 100, 40, Kind::measured},     {125.01f, 20.0f, 100, 40, Kind::off_image},
      {50.0f, -10.0f, 100, 40, Kind::measured},     {50.0f, -10.01f, 100, 40, Kind::off_image},
      {50.0f, 50.0f, 100, 40, Kind::measured},      {50.0f, 50.01f, 100, 40, Kind::off_image},
      {-1e30f, -1e30f, 100, 40, Kind::off_image},   {std::nanf(""), 20.0f, 100, 40, Kind::not_finite},
      {50.0f, -inf, 100, 40, Kind::not_finite},     {1e30f, 1e30f, 0, 40, Kind::measured},
      {1e30f, 1e30f, 100, 0, Kind::measured},       {inf, 20.0f, 0, 0, Kind::not_finite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") in " << c.width << " x " << c.height);
    // One track over three frames, its middle cell the one under test.
    const solvix::observation_cell grid[] = {{50.0f, 20.0f, 1, 0}, {c.x, c.y, 0, 0}, {50.0f, 20.0f, 0, 0}};
    const solvix::track_segment track{0, 7, 0, 3};
    const auto table = solvix::drop_unmeasured_observations(&track, &track + 1, grid, 1, {c.width, c.height}, 1);
    if (c.kind == Kind::measured) {
      EXPECT_FALSE(table.has_value());
      continue;
    }
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->not_finite, c.kind == Kind::not_finite ? 1u : 0u);
    EXPECT_EQ(table->off_image, c.kind == Kind::off_image ? 1u : 0u);
    // Two runs of one frame: the earlier one stays.
    ASSERT_EQ(table->segments.size(), 1u);
    EXPECT_EQ(table->segments[0].first_frame, 0);
    EXPECT_EQ(table->segments[0].end_frame, 1);
    EXPECT_EQ(table->segments[0].index, 7);
    EXPECT_EQ(table->caller_track, std::vector<std::size_t>{0});
  }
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
