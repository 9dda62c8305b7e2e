// The 3D point sets of a reconstruction (flagged removal, gathering, the
// merge by track) and the point rejections by depth, reprojection and track
// span, on small hand-made reconstructions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/reconstruction/nonkeyframe/point_rejection.h"
#include "tests/support/log_capture.h"

namespace {

using solvix::nview_camera;
using solvix::nview_reconstruction;
using solvix::point3_record;
using solvix::track_segment;

// Every ordered comparison with it is false, so a test written as "reject if below" would let it
// through; the depth tests use it to pin that it is rejected.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Identity rotations, centres along x: camera k at frame k sees depth z.
nview_reconstruction line_of_cameras(const std::vector<std::size_t>& frames) {
  nview_reconstruction r;
  r.mode = solvix::mode_euclidean;
  // Each frame number becomes the key of its camera, so a list such as {2, 4, 6} leaves gaps that
  // belong to no camera.
  for (const std::size_t f : frames) {
    // Nine rotation entries by rows, then t = -R C. The centre of frame f is at x = 0.1 f, so
    // frame 1 gets t = (-0.1, 0, 0) and a point at x = 0.2, z = 1 projects to 500 + 1000 * 0.1 =
    // 600.
    double block[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -0.1 * static_cast<double>(f), 0, 0};
    r.cameras[f] = nview_camera(0, {1000.0, 500.0, 400.0, 1.0}, block);
  }
  return r;
}

// The two arrays run in parallel: entry i of both describes one point. Callers here add tracks in
// ascending order, which the sorted results they expect rely on.
void add_point(nview_reconstruction& r, std::uint64_t track, double x, double y, double z) {
  r.points3d.push_back({x, y, z});
  r.points3d_tracks.push_back(track);
}

// Both inputs are sorted by track. Points that share a track are both kept, so the output size is
// the sum of the input sizes.
TEST(PointSets, MergeByTrackTakesTheFirstRangeFirstOnEqualTracks) {
  struct Case {
    const char* name;
    std::vector<point3_record> first, second;
    std::vector<std::uint64_t> tracks;
    std::vector<double> xs;  // x of each output, naming its record
  };
  const std::vector<Case> cases = {
      {"interleaved", {{1, 10, 0, 0}, {4, 40, 0, 0}}, {{2, 20, 0, 0}, {5, 50, 0, 0}}, {1, 2, 4, 5}, {10, 20, 40, 50}},
      {"equal tracks", {{3, 1, 0, 0}}, {{3, 2, 0, 0}}, {3, 3}, {1, 2}},
      {"second empty", {{7, 7, 0, 0}}, {}, {7}, {7}},
      {"first empty", {}, {{0, 5, 0, 0}, {9, 6, 0, 0}}, {0, 9}, {5, 6}},
      {"second before", {{8, 8, 1, 2}}, {{2, 2, 3, 4}}, {2, 8}, {2, 8}},
  };
  for (const Case& c : cases) {
    // The merge writes through raw pointers, so both outputs need their full size beforehand.
    std::vector<std::uint64_t> tracks(c.first.size() + c.second.size());
    std::vector<std::array<double, 3>> points(tracks.size());
    // An empty vector gives two equal pointers, an empty range, and the other range is then
    // expected to be copied whole.
    const auto ends = solvix::merge_points_by_track(c.first.data(), c.first.data() + c.first.size(),
                                                    c.second.data(), c.second.data() + c.second.size(),
                                                    tracks.data(), points.data());
    // The result is the end of what was written in each output; comparing it with the full size
    // shows that no record was dropped, also for equal tracks.
    EXPECT_EQ(ends.first, tracks.data() + tracks.size()) << c.name;
    EXPECT_EQ(ends.second, points.data() + points.size()) << c.name;
    EXPECT_EQ(tracks, c.tracks) << c.name;
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i][0], c.xs[i]) << c.name << " " << i;
  }
  // y and z travel with their record.
  const point3_record a{1, 0, 2, 3}, b{0, 4, 5, 6};
  std::uint64_t t[2];
  std::array<double, 3> p[2];
  // A single object serves as a range of one. The second range holds the smaller track, 0 against
  // 1, so its record must come out first.
  solvix::merge_points_by_track(&a, &a + 1, &b, &b + 1, t, p);
  EXPECT_EQ(p[0], (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(p[1], (std::array<double, 3>{0, 2, 3}));
}

TEST(PointSets, RemoveFlaggedPointsKeepsOrderAndLogsTheReason) {
  nview_reconstruction r;
  for (std::uint64_t t : {2, 5, 9, 11}) add_point(r, t, static_cast<double>(t), 0, 1);
  // A removal log that already has entries, sorted by track with the reasons in parallel, so that
  // new entries have to be merged in rather than appended.
  r.removed3d_tracks = {5, 10};
  r.removed3d_reasons = {2, 6};

  const std::vector<std::uint32_t> none(4, 0);
  // Flags go by position in points3d, not by track number. With none set, neither the points nor
  // the log may change.
  EXPECT_EQ(r.remove_flagged_points(none.data(), 20), 0u);
  EXPECT_EQ(r.points3d_tracks.size(), 4u);
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{5, 10}));

  // Positions 1 and 3 hold tracks 5 and 11.
  const std::vector<std::uint32_t> some = {0, 1, 0, 1};
  EXPECT_EQ(r.remove_flagged_points(some.data(), 20), 2u);
  EXPECT_EQ(r.points3d_tracks, (std::vector<std::uint64_t>{2, 9}));
  EXPECT_EQ(r.points3d[1][0], 9.0);
  // The new entry for track 5 follows the one already there.
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{5, 5, 10, 11}));
  // The reasons move with their tracks: the old 2 stays ahead of the new 20 for track 5, 6 remains
  // with track 10, and track 11 ends the list with 20.
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{2, 20, 6, 20}));
  EXPECT_TRUE(r.removed2d_tracks.empty());

  // Two points are left by now, so the flag array shrinks to two as well.
  const std::vector<std::uint32_t> all(2, 1);
  EXPECT_EQ(r.remove_flagged_points(all.data(), 12), 2u);
  EXPECT_TRUE(r.points3d.empty());
  EXPECT_TRUE(r.points3d_tracks.empty());
}

TEST(PointSets, GatherPointsCopiesEveryPointInOrder) {
  nview_reconstruction r;
  add_point(r, 3, 1, 2, 3);
  add_point(r, 8, 4, 5, 6);
  // Sized to the point count in advance, since gather_points receives only a pointer to write to.
  std::vector<point3_record> out(2);
  r.gather_points(out.data());
  EXPECT_EQ(out[0].track, 3u);
  EXPECT_EQ(out[1].track, 8u);
  EXPECT_EQ(out[1].z, 6.0);
}

TEST(PointRejection, DepthBoundsAreKeptAndNonFiniteDepthsRejected) {
  // Camera 0 has t = 0, so a point's depth is its z.
  const std::vector<track_segment> segments(5, track_segment{0, 0, 0, 3});
  // Both forms run on the same five points with the same bound of 2.0; just the track that lies
  // beyond the bound differs, 1 for the minimum and 2 for the maximum.
  for (const bool minimum : {true, false}) {
    nview_reconstruction r = line_of_cameras({0});
    add_point(r, 0, 0, 0, 2.0);   // at the bound
    add_point(r, 1, 0, 0, 1.5);   // beyond it for the minimum form
    add_point(r, 2, 0, 0, 2.5);   // beyond it for the maximum form
    add_point(r, 3, 0, 0, kNaN);
    add_point(r, 4, 0, 0, 2.0);
    vistrel::support::LogCapture log;
    const std::size_t n = minimum ? solvix::remove_points_min_depth(r, segments.data(), 2.0)
                                  : solvix::remove_points_max_depth(r, segments.data(), 2.0);
    // The point beyond the bound and the NaN. Tracks 0 and 4 sit exactly on the bound and stay.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(r.points3d_tracks, (std::vector<std::uint64_t>{0, minimum ? 2u : 1u, 4}));
    EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{minimum ? 1u : 2u, 3}));
    EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{10, 10}));
    // The log names the camera's frame, the track and the depth to three decimals.
    EXPECT_NE(log.text().find(minimum ? "Rejected by depth: (0, 1, 1.500)\n" : "Rejected by depth: (0, 2, 2.500)\n"),
              std::string::npos);
  }

  // Candidates: equal to either bound passes, a NaN does not; flagged ones
  // are not tested again.
  const std::vector<point3_record> candidates = {{0, 0, 0, 1.0}, {1, 0, 0, 3.0}, {2, 0, 0, kNaN},
                                                 {3, 0, 0, 0.5}, {4, 0, 0, 9.0}};
  // The flags are read as well as written. Candidate 4 is far outside at depth 9 but already
  // flagged, so it must not add to the returned count.
  std::vector<std::uint32_t> flags = {0, 0, 0, 0, 1};
  const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {0, 0, 0};
  // Only newly flagged candidates are counted: the NaN and the 0.5 below the lower bound of 1. The
  // argument after the segments is the camera's frame.
  EXPECT_EQ(solvix::reject_by_depth(candidates.data(), 5, flags.data(), segments.data(), 1, R, t, 1.0, 3.0), 2u);
  EXPECT_EQ(flags, (std::vector<std::uint32_t>{0, 0, 1, 1, 1}));
  // A camera outside every segment tests nothing.
  std::vector<std::uint32_t> clear(5, 0);
  // Frame 3 is the end of the range 0 to 3, which is exclusive, so not even the NaN candidate gets
  // flagged.
  EXPECT_EQ(solvix::reject_by_depth(candidates.data(), 5, clear.data(), segments.data(), 3, R, t, 1.0, 3.0), 0u);
}

TEST(PointRejection, MedianDepthIsTheUpperMiddleOfTheSeenPairs) {
  struct Case {
    std::vector<double> depths;
    double median;
  };
  // The value at index n / 2 in ascending order: of 1, 2, 3, 4 that is index 2, so 3. The NaN
  // cases fit an order that counts a NaN and puts it last: 1, 2, NaN gives 2, and 1, NaN gives
  // NaN.
  const std::vector<Case> cases = {{{1, 2, 3, 4}, 3}, {{4, 1, 3, 2}, 3}, {{1, 2, 3}, 2}, {{5}, 5},
                                   {{1, kNaN, 2}, 2}, {{kNaN, 1}, kNaN}};
  for (const Case& c : cases) {
    // With one camera each track adds exactly one depth, so the list in the case is the list the
    // median is taken from.
    nview_reconstruction r = line_of_cameras({0});
    std::vector<track_segment> segments;
    for (std::size_t i = 0; i < c.depths.size(); ++i) {
      add_point(r, i, 0.0, 0.0, c.depths[i]);
      segments.push_back({0, 0, 0, 1});
    }
    const double m = solvix::median_point_depth(r, segments.data());
    // A NaN is unequal to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.median))
      EXPECT_TRUE(std::isnan(m));
    else
      EXPECT_EQ(m, c.median) << c.depths.size();
  }
  // Pairs only where the camera sees the point: camera 5 sees nothing here.
  nview_reconstruction r = line_of_cameras({5});
  // Frames 0 to 4; the end, 5, is exclusive and is the only camera's frame.
  const std::vector<track_segment> early = {{0, 0, 0, 5}};
  add_point(r, 0, 0, 0, 3.0);
  // With no pair to take a median from the result is 0, not NaN; a reconstruction without cameras
  // or points gives the same.
  EXPECT_EQ(solvix::median_point_depth(r, early.data()), 0.0);
  EXPECT_EQ(solvix::median_point_depth(nview_reconstruction{}, early.data()), 0.0);
}

TEST(PointRejection, ReprojectionAtTheThresholdIsRemovedOnceForTheFirstCamera) {
  // Two cameras, frames 0 and 1; the points project to (500, 400) + 1000 (x, y)/z in camera 0.
  nview_reconstruction r = line_of_cameras({0, 1});
  const std::vector<track_segment> segments = {{0, 0, 0, 2}, {1, 0, 0, 2}, {2, 0, 0, 2}};
  add_point(r, 0, 0.0, 0.0, 1.0);
  add_point(r, 1, 0.2, 0.0, 1.0);
  add_point(r, 2, 0.0, 0.0, 1.0);
  // One row per frame and one column per track: the cell of frame f and track t is 3 f + t, and
  // the 3 passed to the call is that row length.
  std::vector<solvix::observation_cell> grid(2 * 3);
  // Frame 0: track 0 exact, track 1 off by exactly 3 px, track 2 by 2.9 px.
  grid[0] = {500.0f, 400.0f, 1, 0};
  grid[1] = {703.0f, 400.0f, 1, 0};
  grid[2] = {500.0f, 402.9f, 1, 0};
  // Frame 1 (centre at x = 0.1): track 1 fails again, tracks 0 and 2 now fail.
  grid[3] = {500.0f, 400.0f, 0, 0};
  // Track 1 projects to x = 600 in frame 1, so this is 100 px off. Track 0 projects to 400 and is
  // also 100 px off, track 2 to 400 against 410.
  grid[4] = {500.0f, 400.0f, 0, 0};
  grid[5] = {410.0f, 400.0f, 0, 0};
  vistrel::support::LogCapture log;
  // An error equal to the threshold is rejected, or track 1 would pass frame 0 with its 3 px and
  // be logged for frame 1 instead.
  EXPECT_EQ(solvix::remove_points_reprojection(r, segments.data(), grid.data(), 3, 3.0), 3u);
  // Sorted by track, although track 1 is the first to fail, in frame 0.
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{20, 20, 20}));
  const std::string text = log.text();
  // Frame and track, then the error as observed minus projected: 703 - 700 = 3.
  EXPECT_NE(text.find("Rejected by reprojector error: (0, 1), (3.000000, 0.000000)\n"), std::string::npos);
  EXPECT_NE(text.find("Rejected by reprojector error: (1, 0), (100.000000, 0.000000)\n"), std::string::npos);
  // Once rejected in frame 0, track 1 is not reported again for frame 1, where it fails too.
  EXPECT_EQ(text.find("(1, 1)"), std::string::npos);
  EXPECT_NE(text.find("(1, 2)"), std::string::npos);
}

TEST(PointRejection, SingletonsAreTracksSpanningFewerThanTwoCameras) {
  // What counts is the number of cameras inside a track's range, not its length: 7 to 9 covers two
  // frames but no camera, while 3 to 7 takes in cameras 4 and 6.
  nview_reconstruction r = line_of_cameras({2, 4, 6});
  const std::vector<track_segment> segments = {
      {0, 0, 0, 3},  // sees 2 only
      {0, 0, 2, 5},  // 2 and 4
      {0, 0, 7, 9},  // none
      {0, 0, 3, 7},  // 4 and 6
      {0, 0, 4, 6},  // 4 only
  };
  for (std::uint64_t t = 0; t < 5; ++t) add_point(r, t, 0, 0, 1);
  EXPECT_EQ(solvix::remove_singleton_points(r, segments.data()), 3u);
  EXPECT_EQ(r.points3d_tracks, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{12, 12, 12}));
}

}  // namespace
