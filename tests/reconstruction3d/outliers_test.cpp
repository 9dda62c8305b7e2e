// Outlier removal and reclaiming of a euclidean reconstruction: the
// reprojection threshold, what the log records, and which logged tracks
// come back.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "solvix/reconstruction/general/outlier_removal.h"
#include "tests/reconstruction3d/general_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/reconstruction_checks.h"

namespace vistrel::testing {
namespace {

// Built once without noise, so a reprojection threshold of several pixels has nothing to reject
// until a test moves a point.
const GeneralShot& shot() {
  static const GeneralShot g(general_scene(50));
  return g;
}

// Runs the removal on the shared shot. The first number of the result counts removed points in the
// tests below.
std::pair<std::uint64_t, std::uint64_t> remove(solvix::nview_reconstruction& r, double threshold) {
  const GeneralShot& g = shot();
  return solvix::remove_outliers_euclidean(r, g.segments(), g.setup.grid.data(),
                                           g.setup.grid_columns, threshold);
}

// Returns how many logged tracks came back as points. The default callback does nothing; a test
// can pass one that throws to act as a cancel.
std::uint64_t reclaim(solvix::nview_reconstruction& r, double threshold,
                      const boost::function<void()>& progress = [] {}) {
  const GeneralShot& g = shot();
  return solvix::reclaim_3d_outliers(r, g.segments(), g.setup.grid.data(), g.setup.grid_columns,
                                     threshold, 10, 3, progress);
}

// One camera [I | 0] with unit focal and the pixel grid of one frame.
struct UnitCamera {
  // With focal 1, principal point (0, 0) and aspect 1, a point (X, Y, Z) lands on (X / Z, Y / Z),
  // which keeps the expected errors easy to work out by hand.
  solvix::camera_intrinsics k{1.0, 0.0, 0.0, 1.0};
  double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double t[3] = {0, 0, 0};
};

TEST(RejectByReprojection, AnErrorAtTheThresholdIsRemovedAndOneWithoutAFiniteValueToo) {
  const UnitCamera c;
  const std::vector<solvix::track_segment> segments = {{0, 0, 0, 5}, {1, 1, 0, 5}, {2, 2, 0, 5},
                                                       {3, 3, 6, 9}};
  std::vector<solvix::observation_cell> row(4);
  row[0].x = 3.0f;  // (3, 4) from the point's projection (0, 0)
  row[0].y = 4.0f;
  // Only the first point has an error worth measuring: it projects to (0, 0), is observed at (3,
  // 4) and so misses by exactly 5. The second has zero depth and no finite projection, the third
  // fits exactly and the fourth is not observed in this frame.
  const std::vector<std::array<double, 3>> points = {{0, 0, 1}, {1, 1, 0}, {0.5, 0.5, 1}, {9, 9, 1}};
  const std::vector<std::uint64_t> tracks = {0, 1, 2, 3};
  row[2].x = 0.5f;
  row[2].y = 0.5f;
  // The two thresholds are neighbouring doubles, so together they pin down the comparison: an
  // error of 5 is rejected at 5 and kept at the next value above it.
  for (const double threshold : {5.0, std::nextafter(5.0, 6.0)}) {
    std::vector<std::uint32_t> flags(4, 0);
    vistrel::support::LogCapture log;
    const std::uint64_t flagged = solvix::reject_by_reprojection(
        tracks.data(), tracks.data() + 4, points.data(), flags.data(), segments.data(), row.data(),
        2, c.k, 1.0, c.R, c.t, threshold);
    const bool at = threshold == 5.0;
    EXPECT_EQ(flags[0], at ? 1u : 0u);
    EXPECT_EQ(flags[1], 1u);  // Zc = 0
    EXPECT_EQ(flags[2], 0u);
    EXPECT_EQ(flags[3], 0u);  // its track does not see frame 2
    // The zero-depth point counts at both thresholds, and the first point joins it only when the
    // error equals the threshold.
    EXPECT_EQ(flagged, at ? 2u : 1u);
    if (at) {
      EXPECT_NE(log.text().find("Rejected by reprojector error: (2, 0), (3.000000, 4.000000)\n"),
                std::string::npos);
    }
  }
}

TEST(RemoveOutliers, APointFailingSeveralCamerasIsLoggedOnceWithReasonFour) {
  solvix::nview_reconstruction r = shot().truth({10, 20, 30});
  // Establishes that nothing is rejected beforehand, so the removal further down can only be due
  // to the moved point.
  ASSERT_EQ(remove(r, 11.0).first, 0u);
  const std::size_t n = r.points3d.size();
  // A point seen by all three cameras, moved far off.
  std::size_t victim = n;
  // A track covers a run of frames, so one that sees 10 and 30 sees 20 as well. The index n stands
  // for "not found" and is ruled out by the assertion after the loop.
  for (std::size_t i = 0; i < n && victim == n; ++i) {
    const auto& s = shot().setup.segments[r.points3d_tracks[i]];
    if (s.observes(10) && s.observes(30)) victim = i;
  }
  ASSERT_LT(victim, n);
  const std::uint64_t track = r.points3d_tracks[victim];
  // In this gauge one unit is the distance between the centres of cameras 10 and 30, so the shift
  // is large against the 11 pixel threshold.
  r.points3d[victim][0] += 1.0;
  vistrel::support::LogCapture log;
  EXPECT_EQ(remove(r, 11.0), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
  const std::string text = log.text();
  // The log must open with the rejection by frame 10. The search from position 1 then shows that
  // the later cameras did not report the same point again.
  EXPECT_EQ(text.find("Rejected by reprojector error: (10, "), 0u) << text;
  EXPECT_EQ(text.find("Rejected by reprojector error", 1), std::string::npos);
  EXPECT_NE(text.find("Removed (1, 0) outliers through reprojection thresholding\n"),
            std::string::npos);
  EXPECT_EQ(r.points3d.size(), n - 1);
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{track}));
  EXPECT_EQ(r.removed3d_reasons, (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(support::invariant_violation(r), "");
}

TEST(Reclaim, LoggedTracksComeBackWhateverTheirReasonAndLeaveTheLog) {
  const solvix::nview_reconstruction truth = shot().truth({10, 20, 30});
  solvix::nview_reconstruction r = truth;
  // Move three points into the log with the reasons of three stages.
  std::vector<std::uint32_t> flags(r.points3d.size(), 0);
  flags[3] = flags[40] = flags[77] = 1;
  r.remove_flagged_points(flags.data(), 2);
  // Replaces the single reason given by the removal with one per entry, in the order of the
  // removed tracks.
  r.removed3d_reasons = {1, 2, 4};
  vistrel::support::LogCapture log;
  EXPECT_EQ(reclaim(r, 11.0), 3u);
  EXPECT_NE(log.text().find("Recovered 3 3D outliers.\n"), std::string::npos);
  EXPECT_NE(log.text().find("Recovered: "), std::string::npos);
  EXPECT_TRUE(r.removed3d_tracks.empty());
  EXPECT_TRUE(r.removed3d_reasons.empty());
  // This has to be an ASSERT: the positions 3, 40 and 77 name the same points again only if the
  // track list is restored in full and in order.
  ASSERT_EQ(r.points3d_tracks, truth.points3d_tracks);
  // The points are triangulated anew from the pixels, so they agree with the truth closely but not
  // to the bit.
  for (const std::size_t i : {3u, 40u, 77u})
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.points3d[i][k], truth.points3d[i][k], 1e-4);
}

TEST(Reclaim, EmptyLogRecoversNothing) {
  solvix::nview_reconstruction r = shot().truth({10, 20});
  const solvix::nview_reconstruction copy = r;
  vistrel::support::LogCapture log;
  EXPECT_EQ(reclaim(r, 11.0), 0u);
  // The summary line is written even when there is nothing to recover.
  EXPECT_EQ(log.text(), "Recovered 0 3D outliers.\n");
  EXPECT_TRUE(support::bit_identical(r, copy));
}

TEST(Reclaim, ATrackOfOneCameraOrNearlyParallelRaysStays) {
  // Two cameras 1e-6 apart see one point 10 units away; a third track is
  // seen by the first camera only.
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_euclidean;
  const double block0[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // A translation of -1e-6 without rotation puts the second camera centre at x = +1e-6.
  const double block1[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1e-6, 0, 0};
  r.cameras[0] = solvix::nview_camera(0, {1000.0, 0.0, 0.0, 1.0}, block0);
  r.cameras[1] = solvix::nview_camera(0, {1000.0, 0.0, 0.0, 1.0}, block1);
  r.removed3d_tracks = {0, 1};
  r.removed3d_reasons = {4, 1};
  const std::vector<solvix::track_segment> segments = {{0, 0, 0, 2}, {1, 1, 0, 1}};
  // Two frames by two columns: index 0 is the first track in frame 0 and index 2 is the same track
  // in frame 1.
  std::vector<solvix::observation_cell> grid(4);
  grid[0].x = 100.0f;  // the point (1, 0, 10)
  // The baseline shifts the image by 1000 * 1e-6 / 10 = 1e-4 pixels. The rays meet at only about
  // 1e-7 radians, so the track stays logged although its pixels agree with the point.
  grid[2].x = 100.0f - 1e-4f;
  const solvix::nview_reconstruction copy = r;
  EXPECT_EQ(solvix::reclaim_3d_outliers(r, segments.data(), grid.data(), 2, 11.0, 10, 3, [] {}),
            0u);
  EXPECT_TRUE(support::bit_identical(r, copy));
}

TEST(Reclaim, APointThatStillFitsBadlyStaysAndAThrowChangesNothing) {
  solvix::nview_reconstruction r = shot().truth({10, 20, 30});
  std::vector<std::uint32_t> flags(r.points3d.size(), 0);
  flags[5] = 1;
  r.remove_flagged_points(flags.data(), 4);
  solvix::nview_reconstruction copy = r;
  EXPECT_EQ(reclaim(r, 1e-6), 0u);  // no residual this small
  EXPECT_TRUE(support::bit_identical(r, copy));
  // The threshold is now one that the point would meet, so only the exception can keep it in the
  // log.
  EXPECT_THROW(reclaim(r, 11.0, [] { throw std::runtime_error("cancel"); }), std::runtime_error);
  EXPECT_TRUE(support::bit_identical(r, copy));
}

TEST(AddTransposedProduct, AddsLTransposeM) {
  const double L[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
  const double M[4] = {1, -1, 2, 0.5};     // 2 x 2
  // Starting from ones shows that the product is added to S and does not overwrite it. The first
  // entry is 1 + 1 * 1 + 4 * 2 = 10, from column 0 of L and column 0 of M, with all matrices
  // stored row by row.
  double S[6] = {1, 1, 1, 1, 1, 1};        // 3 x 2
  solvix::add_transposed_product(L, 2, 3, M, 2, S);
  const double expected[6] = {1 + 1 + 8, 1 - 1 + 2, 1 + 2 + 10, 1 - 2 + 2.5, 1 + 3 + 12, 1 - 3 + 3};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(S[i], expected[i]);
}

}  // namespace
}  // namespace vistrel::testing
